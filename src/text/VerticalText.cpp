/*
 * Decides which characters stay upright in vertical writing and turns their glyph bitmaps to
 * match. IsUprightInVerticalText runs a binary search over sorted, non-overlapping code point
 * ranges. TurnUpright rewrites a glyph's metrics and pixels by -90 degrees into a caller-owned
 * buffer that the result then points into.
 */
#include "text/VerticalText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace virelle {
namespace {

// East Asian Width W and F; assigned characters only, each run bridged over the
// unassigned code points inside it.
struct Range {
  std::uint32_t first, last;
};
// The ranges must stay sorted by first and non-overlapping for the binary search.
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3},
    {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA},
    {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B},
    {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x2E80, 0x303E},
    {0x3041, 0x3247}, {0x3250, 0x4DBF}, {0x4E00, 0xA4C6}, {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAD9},
    {0xFE10, 0xFE19}, {0xFE30, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x1B2FB}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAF6}, {0x20000, 0x3134A},
};

}  // namespace

bool IsUprightInVerticalText(std::uint32_t ch) {
  // upper_bound finds the first range starting above ch, so only the range before it can contain
  // ch; for 0x3100 that is {0x3041, 0x3247}, and 0x3100 <= 0x3247 gives true. A ch below 0x1100
  // has no range before it and gives false.
  auto it = std::upper_bound(std::begin(kWide), std::end(kWide), ch,
                             [](std::uint32_t c, const Range& r) { return c < r.first; });
  return it != std::begin(kWide) && ch <= std::prev(it)->last;
}

CGlyph TurnUpright(const CGlyph& glyph, std::vector<std::uint8_t>& pixels) {
  CGlyph out = glyph;
  // Advance 12 and height 24 give widened 24 and shift the glyph right by (24 - 12) / 2 = 6 before
  // the turn.
  const int widened = std::max(glyph.advance, glyph.height);
  const int xoffset = glyph.xoffset + (widened - glyph.advance) / 2;
  // Cell point (x, y) goes to (y, widened - 1 - x): the right edge becomes the top.
  out.advance = glyph.height;
  out.height = widened;
  out.xoffset = glyph.yoffset;
  out.yoffset = widened - xoffset - glyph.width;
  out.width = glyph.rows;
  out.rows = glyph.width;
  // An empty bitmap still gets the turned metrics, so a blank keeps its advance, but it has no
  // pixels.
  if (!glyph.bitmap || glyph.width <= 0 || glyph.rows <= 0) {
    out.bitmap = nullptr;
    out.width = out.rows = 0;
    return out;
  }
  // Monochrome rows hold one bit per pixel, most significant bit first, rounded up to whole bytes.
  const int bpp = glyph.monochrome ? 0 : glyph.bytesPerPixel;
  out.pitch = glyph.monochrome ? (out.width + 7) / 8 : out.width * bpp;
  // The zero fill matters because the monochrome path only ORs set bits in.
  pixels.assign(static_cast<std::size_t>(out.pitch) * static_cast<std::size_t>(out.rows), 0);
  for (int y = 0; y < out.rows; ++y) {
    std::uint8_t* dst = pixels.data() + static_cast<std::ptrdiff_t>(y) * out.pitch;
    // Output row y reads source column width - 1 - y, and output column x reads source row x.
    const int srcCol = glyph.width - 1 - y;
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* srcRow = glyph.bitmap + static_cast<std::ptrdiff_t>(x) * glyph.pitch;
      if (glyph.monochrome) {
        if (srcRow[srcCol >> 3] & (0x80 >> (srcCol & 7))) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
      } else {
        std::memcpy(dst + x * bpp, srcRow + srcCol * bpp, static_cast<std::size_t>(bpp));
      }
    }
  }
  // The result points into pixels, so pixels must not be resized or destroyed while the result is
  // used.
  out.bitmap = pixels.data();
  return out;
}

}  // namespace virelle
