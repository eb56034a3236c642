// The transformed copy (row spans, vector sampling) against a plain per-pixel
// inverse mapping, at every vector level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/soft/SoftTransform.h"

using namespace virelle;
using namespace virelle::soft;

namespace {

// Rows in separate buffers of growing length, so they are not evenly spaced.
class UnevenSurface : public CSurface {
 public:
  // Builds the separate row buffers on the first call after Create by copying each base row, so
  // pixels already written survive. Every later read and write goes through these buffers rather
  // than the base storage. Rows outside the height give nullptr.
  std::uint8_t* GetLine(int y) override {
    if (y < 0 || y >= GetHeight()) return nullptr;
    if (lines_.empty()) {
      for (int r = 0; r < GetHeight(); ++r) {
        // Row r gets 16*r spare bytes, so the distance between row starts differs from row to row.
        // A copier that stepped by the pitch from row 0 would read the wrong bytes.
        lines_.emplace_back(static_cast<std::size_t>(GetPitch() + 16 * r));
        std::copy_n(CSurface::GetLine(r), GetPitch(), lines_.back().begin());
      }
    }
    return lines_[static_cast<std::size_t>(y)].data();
  }

 private:
  std::vector<std::vector<std::uint8_t>> lines_;
};

// Each channel k gets its own mix of x and y, so neighbouring pixels and channels differ. Channel
// 3 is zero wherever x*13+y*7 is a multiple of 5, which puts zero alpha and zero mask values into
// the test images.
std::uint8_t Pattern(int x, int y, int k) {
  const int v[4] = {x * 37 + y * 11, x * 5 + y * 71 + 40, (x ^ y) * 29, (x * 13 + y * 7) % 5 == 0 ? 0 : x * 50 + y * 3};
  return static_cast<std::uint8_t>(v[k] & 255);
}

// Create returns false on success. One-byte formats take channel 3, so an A8 mask gets the zeros
// described above.
void Paint(CSurface& s, int w, int h, int format) {
  ASSERT_FALSE(s.Create(w, h, format, 0));
  const int bpp = s.GetBytesPerPixel();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < bpp; ++k) s.GetLine(y)[x * bpp + k] = Pattern(x, y, bpp == 1 ? 3 : k);
}

// Each destination pixel on its own: its centre through the inverse in 16.16, the
// four neighbours when they are all inside the area, else the nearest pixel.
void Reference(const TransformSource& src, const CMatrix2D& inverse, const CRect& bounds, bool bilinear,
               std::vector<std::uint8_t>& out) {
  // The output is packed at 4 bytes per pixel and starts at 0, so a pixel whose sample lands
  // outside the area stays 0 in every byte.
  const int w = bounds.GetWidth(), h = bounds.GetHeight();
  out.assign(static_cast<std::size_t>(w) * h * 4, 0);
  const int aw = src.area.GetWidth(), ah = src.area.GetHeight();
  const bool alpha = src.image->GetFormat() == PIXELFORMAT_A8R8G8B8;
  // Coordinates are relative to the area; px reads 4 bytes per source pixel and mask reads one.
  auto px = [&](std::int64_t x, std::int64_t y, int k) {
    return int{src.image->GetLine(src.area.GetTop() + static_cast<int>(y))[(src.area.GetLeft() + x) * 4 + k]};
  };
  auto mask = [&](std::int64_t x, std::int64_t y) {
    return int{src.mask->GetLine(src.area.GetTop() + static_cast<int>(y))[src.area.GetLeft() + x]};
  };
  // The a and c entries of the inverse serve as the source x and y step per destination pixel; in
  // 16.16, a step of 1.25 becomes 81920.
  const std::int64_t su = std::llround(static_cast<double>(inverse.a) * 65536.0);
  const std::int64_t sv = std::llround(static_cast<double>(inverse.c) * 65536.0);
  for (int j = 0; j < h; ++j) {
    float fx, fy;
    // Only the centre of the row's first pixel goes through the matrix; each later pixel adds the
    // 16.16 step i times, so rounding happens once per row and once per step.
    inverse.TransformPoint(static_cast<float>(bounds.GetLeft()) + 0.5f, static_cast<float>(bounds.GetTop() + j) + 0.5f,
                           fx, fy);
    const std::int64_t u0 = std::llround(static_cast<double>(fx) * 65536.0);
    const std::int64_t v0 = std::llround(static_cast<double>(fy) * 65536.0);
    for (int i = 0; i < w; ++i) {
      const std::int64_t u = u0 + i * su, v = v0 + i * sv;
      std::uint8_t* d = &out[(static_cast<std::size_t>(j) * w + i) * 4];
      // The arithmetic shift floors, so a sample at -0.25 px gives ix -1 and is skipped as outside
      // instead of landing in column 0.
      const std::int64_t ix = u >> 16, iy = v >> 16;
      if (ix < 0 || iy < 0 || ix >= aw || iy >= ah) continue;
      // Subtracting half a pixel (0x8000) moves from pixel centres to the blending grid. For
      // example u = 2.75 px (180224) gives bx 2 and fraction 64/256, so columns 2 and 3 are
      // blended.
      const std::int64_t bx = (u - 0x8000) >> 16, by = (v - 0x8000) >> 16;
      // Bilinear blending needs all four neighbours inside the area; at the border the sample
      // falls back to the nearest pixel.
      if (bilinear && bx >= 0 && by >= 0 && bx + 1 < aw && by + 1 < ah) {
        const int fx8 = static_cast<int>(((u - 0x8000) >> 8) & 255), fy8 = static_cast<int>(((v - 0x8000) >> 8) & 255);
        // Weights are in 1/256ths, each truncated and then raised by 1. For fx8 64 and fy8 0 they
        // are 192, 65, 1 and 1, and mix shifts each product down on its own.
        const int wt[4] = {((255 - fx8) * (256 - fy8) >> 8) + 1, (fx8 * (256 - fy8) >> 8) + 1,
                           ((255 - fx8) * (fy8 + 1) >> 8) + 1, (fx8 * (fy8 + 1) >> 8) + 1};
        auto mix = [&](auto at) {
          return (at(bx, by) * wt[0] >> 8) + (at(bx + 1, by) * wt[1] >> 8) + (at(bx, by + 1) * wt[2] >> 8) +
                 (at(bx + 1, by + 1) * wt[3] >> 8);
        };
        for (int k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(mix([&](auto x, auto y) { return px(x, y, k); }));
        // A format without alpha counts as opaque, whatever its fourth byte holds.
        if (!alpha) d[3] = 255;
        // The mask scales alpha by (m+1)/256: m of 255 keeps alpha unchanged and m of 0 turns any
        // alpha to 0.
        if (src.mask) d[3] = static_cast<std::uint8_t>(d[3] * (mix(mask) + 1) >> 8);
      } else {
        for (int k = 0; k < 3; ++k) d[k] = static_cast<std::uint8_t>(px(ix, iy, k));
        const int a = alpha ? px(ix, iy, 3) : 255;
        d[3] = static_cast<std::uint8_t>(src.mask ? a * (mask(ix, iy) + 1) >> 8 : a);
      }
    }
  }
}

}  // namespace

// Each case paints an image and an A8 mask of the same size and builds a world matrix. The
// reference is computed once, and then each vector level the CPU supports is compared with it byte
// for byte.
TEST(SoftTransformWide, EveryLevelMatchesPerPixelMapping) {
  struct Case {
    const char* name;
    int w, h, format;
    float degrees, sx, sy;
    CRect area;  // empty: the whole image
    bool mask, bilinear, uneven;
  };
  const CRect whole;
  const Case cases[] = {
      {"rotated and scaled", 61, 37, PIXELFORMAT_A8R8G8B8, 10, 1.25f, 0.75f, whole, false, true, false},
      {"opaque, steep", 50, 30, PIXELFORMAT_X8R8G8B8, 73, 2.0f, 2.0f, whole, false, true, false},
      {"mirrored, negative steps", 45, 33, PIXELFORMAT_A8R8G8B8, 170, -1.5f, 1.0f, whole, false, true, false},
      {"one pixel wide", 1, 40, PIXELFORMAT_A8R8G8B8, 5, 3.0f, 1.0f, whole, false, true, false},
      {"one pixel high", 40, 1, PIXELFORMAT_X8R8G8B8, 3, 1.0f, 4.0f, whole, false, true, false},
      {"two by two, large", 2, 2, PIXELFORMAT_A8R8G8B8, 45, 9.0f, 7.0f, whole, false, true, false},
      {"quarter turn", 30, 20, PIXELFORMAT_A8R8G8B8, 90, 1.5f, 1.5f, whole, false, true, false},
      {"clipped area", 40, 30, PIXELFORMAT_A8R8G8B8, 20, 1.3f, 1.1f, CRect(5, 3, 20, 17, true), false, true, false},
      {"mask", 32, 20, PIXELFORMAT_X8R8G8B8, 15, 1.5f, 1.5f, whole, true, true, false},
      {"mask, nearest", 32, 20, PIXELFORMAT_A8R8G8B8, 15, 1.5f, 1.5f, whole, true, false, false},
      {"nearest", 40, 25, PIXELFORMAT_A8R8G8B8, 30, 1.7f, 0.9f, whole, false, false, false},
      {"shrunk", 90, 70, PIXELFORMAT_A8R8G8B8, 12, 0.3f, 0.45f, whole, false, true, false},
      {"long rows, slight turn", 600, 6, PIXELFORMAT_A8R8G8B8, 0.5f, 1.0f, 1.0f, whole, false, true, false},
      {"uneven rows", 61, 37, PIXELFORMAT_A8R8G8B8, 10, 1.25f, 0.75f, whole, false, true, true},
      {"uneven rows, mask", 33, 29, PIXELFORMAT_X8R8G8B8, 200, 1.1f, 2.2f, whole, true, true, true},
  };
  for (const Case& c : cases) {
    // Uneven cases use the row-buffer surface, so the copier must fetch each row through GetLine.
    std::unique_ptr<CSurface> image = c.uneven ? std::make_unique<UnevenSurface>() : std::make_unique<CSurface>();
    Paint(*image, c.w, c.h, c.format);
    CSurface mask;
    Paint(mask, c.w, c.h, PIXELFORMAT_A8);
    TransformSource source;
    source.image = image.get();
    source.mask = c.mask ? &mask : nullptr;
    // An empty area stands for the whole image.
    source.area = c.area.GetWidth() > 0 ? c.area : CRect(0, 0, c.w, c.h, true);
    CMatrix2D world;
    world.Translate(3.25f, -1.5f);
    world.Rotate(c.degrees * 3.14159265f / 180.0f);
    world.Scale(c.sx, c.sy);
    CMatrix2D inverse;
    inverse.Copy(world);
    inverse.Invert();
    // The destination rectangle comes from the transformed area size; it sizes both the reference
    // and the expected copy.
    const CRect bounds = TransformedBounds(world, source.area.GetWidth(), source.area.GetHeight());
    std::vector<std::uint8_t> expected;
    Reference(source, inverse, bounds, c.bilinear, expected);
    for (SimdLevel level : {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
      // Levels this machine cannot run are skipped, which shows up as UsableSimdLevel giving back
      // a different level.
      if (UsableSimdLevel(level) != level) continue;
      // The buffer of an earlier, larger copy, full of other pixels: every pixel is written again.
      CSurface out;
      // The buffer is 3 by 2 larger and filled with 0xA5. The test passes only if the copy resizes
      // the buffer to the bounds and overwrites every byte, including those the reference leaves
      // at 0.
      ASSERT_FALSE(out.Create(bounds.GetWidth() + 3, bounds.GetHeight() + 2, PIXELFORMAT_A8R8G8B8, 0));
      for (int y = 0; y < out.GetHeight(); ++y) std::fill_n(out.GetLine(y), out.GetWidth() * 4, std::uint8_t{0xA5});
      // Like Create, the copy returns false on success.
      ASSERT_FALSE(BuildTransformedCopy(source, inverse, bounds, c.bilinear, false, out, level)) << c.name;
      ASSERT_EQ(out.GetWidth(), bounds.GetWidth());
      ASSERT_EQ(out.GetHeight(), bounds.GetHeight());
      // x counts bytes; the failure message turns it back into a pixel and a channel.
      for (int y = 0; y < out.GetHeight(); ++y)
        for (int x = 0; x < out.GetWidth() * 4; ++x)
          ASSERT_EQ(out.GetLine(y)[x], expected[(static_cast<std::size_t>(y) * out.GetWidth()) * 4 + x])
              << c.name << " level " << static_cast<int>(level) << " at " << x / 4 << "," << y << " byte " << x % 4;
    }
  }
}
