#pragma once
// A FreeType face opened from a font file held in memory, sized by cell height,
// with the glyph loading and the line metrics both FreeType-based sources share.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/CFile.h"
#include "text/CFont.h"
#include "text/VerticalAlternates.h"

namespace virelle {

class CFreeTypeFace {
 public:
  // The font file, mapped where it lies on disk: FreeType reads only the tables and
  // glyphs it needs, so most of a large file is never brought into memory.
  using Bytes = std::shared_ptr<const CFileBytes>;

  CFreeTypeFace() = default;
  CFreeTypeFace(const CFreeTypeFace&) = delete;
  CFreeTypeFace& operator=(const CFreeTypeFace&) = delete;
  ~CFreeTypeFace();

  // Opens face `index` of the font bytes (the previous face is released unless
  // the same bytes and index are asked for again). True on failure.
  bool Open(Bytes bytes, long index);
  // Requests a cell height of `size` pixels; true on failure.
  bool SetCellHeight(int size);
  void SetSynthesis(bool bold, bool italic) { bold_ = bold; italic_ = italic; }
  bool IsOpen() const { return face_ != nullptr; }

  int GetAscent() const { return ascent_; }
  // Underline and strikeout rows from the cell top and their thickness.
  void GetLineMetrics(int& underlineSize, int& underlinePos, int& strikeSize, int& strikePos) const;
  // Renders Unicode character `ch`; true when the face has no glyph for it.
  bool Render(std::uint32_t ch, bool monochrome, CGlyph& glyph);
  // The same with the glyph vertical writing uses: the font's "vert" alternate where
  // it has one (not yet turned upright).
  bool RenderVertical(std::uint32_t ch, bool monochrome, CGlyph& glyph);
  bool HasChar(std::uint32_t ch) const;

 private:
  void Release();
  bool RenderIndex(std::uint32_t index, bool monochrome, CGlyph& glyph);

  Bytes bytes_;
  std::unique_ptr<CVerticalAlternates> vertical_;  // made on first use, over bytes_
  long index_ = -1;
  void* face_ = nullptr;  // FT_Face
  int size_ = 0;
  int ascent_ = 0;
  bool bold_ = false;
  bool italic_ = false;
};

// Font file bytes by name, kept for the rest of the run: fonts are re-selected
// often (base and ruby text alternate) and must not be read again each time.
class CFontBytesCache {
 public:
  static CFreeTypeFace::Bytes Get(const std::string& key);
  static void Put(const std::string& key, CFreeTypeFace::Bytes bytes);
  static void Clear();
};

// True when face `index` of the font file at `path` can set text vertically: it
// has vertical metrics or a "vert" or "vrt2" glyph substitution.
bool HasVerticalLayout(const std::string& path, long index);

}  // namespace virelle
