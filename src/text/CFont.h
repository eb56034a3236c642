#pragma once
// A source of glyphs: a font file rendered with FreeType, a pre-rendered font file,
// or a font installed on the machine. The font renderer tries them in that order.
#include <cstdint>
#include <string>

#include "system/Charset.h"

namespace virelle {

// One glyph as a source hands it out. The bitmap stays valid until the next call
// on the same source.
struct CGlyph {
  const std::uint8_t* bitmap = nullptr;  // null for a glyph without pixels
  int advance = 0;        // width of the glyph cell
  int height = 0;         // height of the glyph cell
  int xoffset = 0;        // bitmap position inside the cell
  int yoffset = 0;
  int width = 0;          // bitmap size
  int rows = 0;
  int bytesPerPixel = 1;  // 1 coverage, 4 colour (B, G, R, A)
  int pitch = 0;          // bytes per bitmap row
  bool monochrome = false;  // 1 bit per pixel, most significant bit first
};

class CFont {
 public:
  CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;
  virtual ~CFont() = default;

  // False when this source can provide the face, true when it cannot.
  virtual bool SelectFont(const std::string& face, int charset, int size, bool bold, bool italic,
                          bool monochrome) = 0;
  // False on success with `glyph` filled; true when the code cannot be drawn.
  virtual bool GetGlyph(std::uint32_t code, CGlyph& glyph) = 0;
  // The glyph vertical writing shows for `code`, before it is turned upright: the
  // font's vertical alternate where it has one. Sources without alternates (images
  // of .rft files) give the plain glyph.
  virtual bool GetVerticalGlyph(std::uint32_t code, CGlyph& glyph) { return GetGlyph(code, glyph); }

  virtual int GetSize() const { return size_; }
  virtual int GetStrikeoutSize() const { return strikeoutSize_; }
  virtual int GetStrikeoutPosition() const { return strikeoutPosition_; }
  virtual int GetUnderlineSize() const { return underlineSize_; }
  virtual int GetUnderlinePosition() const { return underlinePosition_; }

  virtual void SetEncoding(int kind) { encoding_ = kind; }
  int GetEncoding() const { return encoding_; }
  // True when the source reads codes as UTF-16 units (the encoding is UTF-8).
  virtual bool IsUtf8() const { return encoding_ == CHARSET_UTF8; }

 protected:
  std::uint8_t size_ = 0;
  int strikeoutSize_ = 0;
  int strikeoutPosition_ = 0;
  int underlineSize_ = 0;
  int underlinePosition_ = 0;
  int encoding_ = CHARSET_SJIS;
};

}  // namespace virelle
