#pragma once
// Glyphs of a pre-rendered font file ("FACE_SIZE.rft"): each glyph is an image.
#include <memory>
#include <vector>

#include "file/CFile.h"
#include "graphics/CSurface.h"
#include "graphics/IGraphicLoader.h"
#include "text/CFont.h"

namespace virelle {

// A read-only view onto one glyph entry of an .rft file: offset 0 is the entry's
// first byte, seeks outside the entry fail, reads stop at its end.
class CRenderedFontFile : public CFile {
 public:
  explicit CRenderedFontFile(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

  // Opens the entry of `code` in the .rft file `name`; true on failure (no such
  // file, unknown version tag, code outside the ranges or without data).
  bool OpenEntry(const std::string& name, std::uint32_t code);
  // Entries are opened by code only.
  bool Open(const std::string& /*name*/) override { return true; }
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  int Seek(std::int32_t offset, int origin) override;
  std::int32_t Tell() override;
  std::int32_t GetSize() override;
  int Close() override;

  int GetVersion() const { return version_; }
  bool IsColor32() const { return color32_; }
  bool IsUtf8() const { return utf8_; }

  // Forgets the remembered header charsets (tests, game switch).
  static void ClearCharsetMap();

 private:
  std::shared_ptr<CFileFactory> files_;
  std::unique_ptr<CFile> file_;
  std::int32_t offset_ = 0;
  std::int32_t length_ = 0;
  std::int32_t position_ = 0;
  int version_ = -1;
  bool color32_ = false;
  bool utf8_ = false;
};

class CRenderedFont : public CFont {
 public:
  CRenderedFont(std::shared_ptr<CFileFactory> files, std::shared_ptr<IGraphicLoader> loader)
      : files_(std::move(files)), loader_(std::move(loader)) {}

  bool SelectFont(const std::string& face, int charset, int size, bool bold, bool italic,
                  bool monochrome) override;
  bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
  bool IsUtf8() const override { return utf8_; }

  const std::string& GetFileName() const { return fileName_; }
  bool IsColor32() const { return color32_; }

 private:
  // Reads the entry of `code` whole; true when it has none.
  bool ReadEntry(std::uint32_t code, std::vector<std::uint8_t>& bytes, CRenderedFontFile* info = nullptr);

  std::shared_ptr<CFileFactory> files_;
  std::shared_ptr<IGraphicLoader> loader_;
  std::string fileName_;
  bool color32_ = false;
  bool utf8_ = false;
  CSurface image_;
};

}  // namespace virelle
