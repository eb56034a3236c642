#pragma once
// Glyphs of a TrueType/OpenType font file in the game data, rendered with FreeType.
#include <memory>

#include "file/CFile.h"
#include "text/CFont.h"
#include "text/FreeTypeFace.h"

namespace virelle {

class CFreeTypeFont : public CFont {
 public:
  explicit CFreeTypeFont(std::shared_ptr<CFileFactory> files) : files_(std::move(files)) {}

  // `face` is a file name in the game data.
  bool SelectFont(const std::string& face, int charset, int size, bool bold, bool italic,
                  bool monochrome) override;
  bool GetGlyph(std::uint32_t code, CGlyph& glyph) override;
  bool GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) override;

  int GetAscent() const { return face_.GetAscent(); }

 private:
  std::shared_ptr<CFileFactory> files_;
  CFreeTypeFace face_;
};

// Reads the whole file `name` through the file layer; true on failure.
std::shared_ptr<const CFileBytes> ReadWholeFile(CFileFactory& files, const std::string& name);

}  // namespace virelle
