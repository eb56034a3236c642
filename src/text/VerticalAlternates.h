#pragma once
// The glyphs a font has for vertical writing: the OpenType "vert" alternates (the
// turned long-vowel mark, brackets and the comma and full stop set in the top right
// corner), looked up with HarfBuzz in the font bytes FreeType also reads.
#include <cstddef>
#include <cstdint>

struct hb_font_t;
struct hb_buffer_t;

namespace virelle {

class CVerticalAlternates {
 public:
  // Over face `index` of font bytes that outlive this object.
  CVerticalAlternates(const std::uint8_t* data, std::size_t size, long index);
  CVerticalAlternates(const CVerticalAlternates&) = delete;
  CVerticalAlternates& operator=(const CVerticalAlternates&) = delete;
  ~CVerticalAlternates();

  // The glyph index vertical writing shows for Unicode character `ch`: its vertical
  // alternate where the font has one, else its plain glyph; 0 when the font lacks it.
  std::uint32_t GlyphFor(std::uint32_t ch);

 private:
  hb_font_t* font_ = nullptr;
  hb_buffer_t* buffer_ = nullptr;
};

}  // namespace virelle
