// The glyph passes: shadow, outline and body, each blended over what the earlier
// passes left, with the coverage acting as alpha. The result is straight colour.
#include <algorithm>

#include "text/CFontRenderer.h"

namespace virelle {
namespace {

// The area of the surface being drawn on, with 4 bytes per pixel. Row gives the pixel at column
// `left` of surface row `top + y`; it relies on DrawGlyphPasses having checked the area's rows and
// width first.
struct Target {
  ISurface& surface;
  int left, top, width, height;
  std::uint8_t* Row(int y) const { return surface.GetLine(top + y) + 4 * left; }
};

// colour = pass colour x coverage / 256 + old colour x (255 - coverage) / 256
// alpha  = coverage + (255 - coverage) x old alpha / 256
inline void BlendCoverage(std::uint8_t* px, std::uint32_t rgb, unsigned coverage) {
  // Bytes are stored blue, green, red, alpha from the 0xRRGGBB value. Because the divisor is 256,
  // full coverage of white gives 255 * 255 / 256 = 254 per channel, not 255.
  const unsigned inverse = 255 - coverage;
  const unsigned b = rgb & 0xFF, g = (rgb >> 8) & 0xFF, r = (rgb >> 16) & 0xFF;
  px[0] = static_cast<std::uint8_t>(b * coverage / 256 + px[0] * inverse / 256);
  px[1] = static_cast<std::uint8_t>(g * coverage / 256 + px[1] * inverse / 256);
  px[2] = static_cast<std::uint8_t>(r * coverage / 256 + px[2] * inverse / 256);
  // Alpha only grows. Coverage 128 over alpha 0 gives 128; over alpha 255 it gives 128 + 127 * 255
  // / 256 = 254.
  px[3] = static_cast<std::uint8_t>(coverage + inverse * px[3] / 256);
}

// Used for monochrome bitmaps and for underline and strikeout bars. It writes an opaque pixel and
// does no blending.
inline void SetSolid(std::uint8_t* px, std::uint32_t rgb) {
  px[0] = static_cast<std::uint8_t>(rgb & 0xFF);
  px[1] = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
  px[2] = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
  px[3] = 255;
}

// The glyph's bitmap in `rgb` with its cell placed at (dx, dy) of the area; the
// parts outside the area are cut off.
void StampGlyph(const CGlyph& glyph, const Target& t, int dx, int dy, std::uint32_t rgb, bool copyColour) {
  // A glyph without a bitmap stamps nothing. Pass still draws its underline and strikeout.
  if (!glyph.bitmap) return;
  const int x0 = dx + glyph.xoffset;
  const int y0 = dy + glyph.yoffset;
  // Clips so that x0 + col stays within [0, width). For example, x0 = -2, glyph width 10 and area
  // width 6 give columns 2 to 7, which land on x 0 to 5.
  const int firstCol = std::max(0, -x0), endCol = std::min(glyph.width, t.width - x0);
  const int firstRow = std::max(0, -y0), endRow = std::min(glyph.rows, t.height - y0);
  for (int row = firstRow; row < endRow; ++row) {
    const std::uint8_t* src = glyph.bitmap + static_cast<std::ptrdiff_t>(row) * glyph.pitch;
    std::uint8_t* line = t.Row(y0 + row);
    auto dst = [line, x0](int col) { return line + 4 * (x0 + col); };
    // Monochrome rows hold one bit per pixel, most significant bit first. Column 9 is bit mask
    // 0x40 of byte 1.
    if (glyph.monochrome) {
      for (int col = firstCol; col < endCol; ++col)
        if (src[col >> 3] & (0x80 >> (col & 7))) SetSolid(dst(col), rgb);
    } else if (glyph.bytesPerPixel == 4) {
      for (int col = firstCol; col < endCol; ++col) {
        const std::uint8_t* s = src + 4 * col;
        // Only the body pass copies a 4-byte glyph's own pixels, alpha included. Shadow and
        // outline passes use just its byte 3 as coverage for their flat colour.
        if (copyColour) std::copy(s, s + 4, dst(col));
        else if (s[3]) BlendCoverage(dst(col), rgb, s[3]);
      }
    } else {
      for (int col = firstCol; col < endCol; ++col)
        if (src[col]) BlendCoverage(dst(col), rgb, src[col]);
    }
  }
}

// Fills whole rows across the area's width, so dx is not needed. dy moves the bar with its pass,
// so shadows and outlines of the lines shift too. Rows are clamped to [0, height).
void Bar(const Target& t, int row, int thickness, int dy, std::uint32_t rgb) {
  for (int y = std::max(row + dy, 0); y < std::min(row + dy + thickness, t.height); ++y) {
    std::uint8_t* dst = t.Row(y);
    for (int x = 0; x < t.width; ++x) SetSolid(dst + 4 * x, rgb);
  }
}

// A blank glyph still gets its underline and strikeout in every pass.
void Pass(const CGlyph& glyph, const GlyphPasses& p, const Target& t, int dx, int dy, std::uint32_t rgb, bool body) {
  if (!p.blank) StampGlyph(glyph, t, dx, dy, rgb, body);
  if (p.underline) Bar(t, p.underlinePosition, p.underlineSize, dy, rgb);
  if (p.strikeout) Bar(t, p.strikeoutPosition, p.strikeoutSize, dy, rgb);
}

}  // namespace

void DrawGlyphPasses(const CGlyph& glyph, const GlyphPasses& p, ISurface& dst, const IRect& area) {
  // Nothing is drawn unless the area fits the surface horizontally and both its first and last
  // rows can be fetched.
  if (dst.GetBytesPerPixel() != 4 || area.GetWidth() <= 0 || area.GetHeight() <= 0 || area.GetLeft() < 0 ||
      area.GetLeft() + area.GetWidth() > dst.GetWidth() || !dst.GetLine(area.GetTop()) ||
      !dst.GetLine(area.GetTop() + area.GetHeight() - 1))
    return;
  const Target t{dst, area.GetLeft(), area.GetTop(), area.GetWidth(), area.GetHeight()};
  if (p.shadow) {
    // With an outline the body sits at (1, 1) and the outline reaches offset 2, so the shadow goes
    // to 3, one pixel past the outline. Without an outline the shadow is 1 pixel down and right of
    // the body.
    const int d = p.outline ? 3 : 1;
    Pass(glyph, p, t, d, d, p.shadowColor, false);
  }
  if (p.outline) {
    // The outline stamps the glyph at all nine offsets 0 to 2. This leaves a one-pixel ring around
    // the body, which is drawn at (1, 1) and blended last.
    for (int oy = 0; oy <= 2; ++oy)
      for (int ox = 0; ox <= 2; ++ox) Pass(glyph, p, t, ox, oy, p.outlineColor, false);
  }
  const int d = p.outline ? 1 : 0;
  Pass(glyph, p, t, d, d, p.color, true);
}

}  // namespace virelle
