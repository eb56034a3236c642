#pragma once
// Glyphs of "@" faces: in vertical writing the line is turned by 90 degrees, so the
// characters that vertical Japanese shows upright (the full-width ones) are drawn
// turned back by -90 degrees; the others lie on their side with the line.
#include <cstdint>
#include <vector>

#include "text/CFont.h"

namespace virelle {

// True for the Unicode characters of East Asian Width W or F: kana, kanji, Hangul,
// full-width forms and punctuation, wide symbols.
bool IsUprightInVerticalText(std::uint32_t ch);

// `glyph` turned by -90 degrees (its top goes to the left), so that a line turned by
// 90 degrees shows it upright. The cell is first widened to at least its height with
// the glyph centred, so that a narrow glyph stands in the middle of the column. The
// turned bitmap is written into `pixels`, which the result points into.
CGlyph TurnUpright(const CGlyph& glyph, std::vector<std::uint8_t>& pixels);

}  // namespace virelle
