#include "graphics/soft/SoftTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace virelle::soft {

CRect TransformedBounds(const CMatrix2D& world, int w, int h) {
  // Clamped far beyond any screen so the conversions stay defined.
  auto bounded = [](float v) { return std::clamp(static_cast<double>(v), -1.0e8, 1.0e8); };
  if (!world.HasLinearPart()) {
    // A pure move keeps the image size; the origin goes to the nearest pixel.
    return CRect(static_cast<int>(std::floor(bounded(world.tx) + 0.5)),
                 static_cast<int>(std::floor(bounded(world.ty) + 0.5)), w, h, true);
  }
  const float xs[4] = {0.0f, static_cast<float>(w), 0.0f, static_cast<float>(w)};
  const float ys[4] = {0.0f, 0.0f, static_cast<float>(h), static_cast<float>(h)};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    float fx, fy;
    world.TransformPoint(xs[i], ys[i], fx, fy);
    const double x = bounded(fx), y = bounded(fy);
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  // Every pixel whose centre may fall inside the image's outline; the slack keeps
  // rounding noise from dropping an edge (extra pixels sample as transparent).
  constexpr double kSlack = 1.0 / 256;
  const int left = static_cast<int>(std::ceil(minX - 0.5 - kSlack));
  const int top = static_cast<int>(std::ceil(minY - 0.5 - kSlack));
  const int right = static_cast<int>(std::ceil(maxX - 0.5 + kSlack)) - 1;
  const int bottom = static_cast<int>(std::ceil(maxY - 0.5 + kSlack)) - 1;
  return CRect(left, top, right, bottom, false);
}

namespace {

struct Weights {
  int w00, w10, w01, w11;
};

inline Weights BilinearWeights(int fx, int fy) {
  return {(((255 - fx) * (256 - fy)) >> 8) + 1, ((fx * (256 - fy)) >> 8) + 1, (((255 - fx) * (fy + 1)) >> 8) + 1,
          ((fx * (fy + 1)) >> 8) + 1};
}

inline int Mix(int s00, int s10, int s01, int s11, const Weights& w) {
  return (s00 * w.w00 >> 8) + (s10 * w.w10 >> 8) + (s01 * w.w01 >> 8) + (s11 * w.w11 >> 8);
}

// The four bytes of a pixel blended from its four neighbours (p0: the pixel and its
// right neighbour, p1: the row below), each term (s * w) >> 8 as in Mix.
inline void MixPixel(const std::uint8_t* p0, const std::uint8_t* p1, const Weights& w, std::uint8_t* out) {
#if defined(__SSE2__)
  // Every product fits in 16 bits: s <= 255 and w <= 256.
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), zero);
  const __m128i wTop = _mm_set_epi16(static_cast<short>(w.w10), static_cast<short>(w.w10), static_cast<short>(w.w10),
                                     static_cast<short>(w.w10), static_cast<short>(w.w00), static_cast<short>(w.w00),
                                     static_cast<short>(w.w00), static_cast<short>(w.w00));
  const __m128i wBottom = _mm_set_epi16(static_cast<short>(w.w11), static_cast<short>(w.w11),
                                        static_cast<short>(w.w11), static_cast<short>(w.w11),
                                        static_cast<short>(w.w01), static_cast<short>(w.w01),
                                        static_cast<short>(w.w01), static_cast<short>(w.w01));
  const __m128i sum = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(top, wTop), 8),
                                    _mm_srli_epi16(_mm_mullo_epi16(bottom, wBottom), 8));
  const __m128i total = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(total, zero));
  std::memcpy(out, &packed, 4);
#else
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(Mix(p0[k], p0[k + 4], p1[k], p1[k + 4], w));
#endif
}

}  // namespace

bool BuildTransformedCopy(const TransformSource& source, const CMatrix2D& inverse, const CRect& bounds, bool bilinear,
                          bool keepOpaque, CSurface& out) {
  ISurface& image = *source.image;
  const bool imageHasAlpha = image.GetFormat() == PIXELFORMAT_A8R8G8B8;
  const int format = keepOpaque ? PIXELFORMAT_X8R8G8B8 : PIXELFORMAT_A8R8G8B8;
  if (out.Create(bounds.GetWidth(), bounds.GetHeight(), format, 0)) return true;
  const int areaW = source.area.GetWidth();
  const int areaH = source.area.GetHeight();
  const int areaX = source.area.GetLeft();
  const int areaY = source.area.GetTop();
  if (areaW <= 0 || areaH <= 0) return false;

  image.Lock();
  if (source.mask) source.mask->Lock();
  // Row addresses of the sampled area, looked up once.
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(areaH)), maskRows;
  if (source.mask) maskRows.resize(static_cast<std::size_t>(areaH));
  bool addressable = true;
  for (int y = 0; y < areaH && addressable; ++y) {
    const std::uint8_t* line = image.GetLine(areaY + y);
    const std::uint8_t* maskLine = source.mask ? source.mask->GetLine(areaY + y) : line;
    addressable = line != nullptr && maskLine != nullptr;
    if (!addressable) break;
    rows[y] = line + static_cast<std::size_t>(areaX) * 4;
    if (source.mask) maskRows[y] = maskLine + areaX;
  }
  if (!addressable) {
    if (source.mask) source.mask->Unlock();
    image.Unlock();
    return true;
  }
  const std::int64_t stepU = std::llround(static_cast<double>(inverse.a) * 65536.0);
  const std::int64_t stepV = std::llround(static_cast<double>(inverse.c) * 65536.0);
  constexpr double kLimit = 1.0e12;  // keeps the fixed-point values far inside int64
  for (int j = 0; j < bounds.GetHeight(); ++j) {
    std::uint8_t* dst = out.GetLine(j);
    float fx, fy;
    inverse.TransformPoint(static_cast<float>(bounds.GetLeft()) + 0.5f,
                           static_cast<float>(bounds.GetTop() + j) + 0.5f, fx, fy);
    std::int64_t u = std::llround(std::clamp(static_cast<double>(fx) * 65536.0, -kLimit, kLimit));
    std::int64_t v = std::llround(std::clamp(static_cast<double>(fy) * 65536.0, -kLimit, kLimit));
    for (int i = 0; i < bounds.GetWidth(); ++i, u += stepU, v += stepV, dst += 4) {
      const std::int64_t ix = u >> 16;
      const std::int64_t iy = v >> 16;
      if (ix < 0 || iy < 0 || ix >= areaW || iy >= areaH) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      const std::int64_t qx = u - 0x8000;
      const std::int64_t qy = v - 0x8000;
      const std::int64_t bx = qx >> 16;
      const std::int64_t by = qy >> 16;
      if (bilinear && bx >= 0 && by >= 0 && bx + 1 < areaW && by + 1 < areaH) {
        const Weights w = BilinearWeights(static_cast<int>((qx >> 8) & 255), static_cast<int>((qy >> 8) & 255));
        const int sx = static_cast<int>(bx);
        const int sy = static_cast<int>(by);
        MixPixel(rows[sy] + sx * 4, rows[sy + 1] + sx * 4, w, dst);
        if (!imageHasAlpha) dst[3] = 255;
        if (source.mask) {
          const std::uint8_t* m0 = maskRows[sy] + sx;
          const std::uint8_t* m1 = maskRows[sy + 1] + sx;
          dst[3] = static_cast<std::uint8_t>(dst[3] * (Mix(m0[0], m0[1], m1[0], m1[1], w) + 1) >> 8);
        }
        continue;
      } else {
        const int sx = static_cast<int>(ix);
        const int sy = static_cast<int>(iy);
        const std::uint8_t* p = rows[sy] + sx * 4;
        const int a = imageHasAlpha ? p[3] : 255;
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
        dst[3] = static_cast<std::uint8_t>(source.mask ? a * (maskRows[sy][sx] + 1) >> 8 : a);
      }
    }
  }
  if (source.mask) source.mask->Unlock();
  image.Unlock();
  return false;
}

}  // namespace virelle::soft
