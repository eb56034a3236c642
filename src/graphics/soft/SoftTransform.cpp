#include "graphics/soft/SoftTransform.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
      int b, g, r, a, m = 255;
      const std::int64_t qx = u - 0x8000;
      const std::int64_t qy = v - 0x8000;
      const std::int64_t bx = qx >> 16;
      const std::int64_t by = qy >> 16;
      if (bilinear && bx >= 0 && by >= 0 && bx + 1 < areaW && by + 1 < areaH) {
        const Weights w = BilinearWeights(static_cast<int>((qx >> 8) & 255), static_cast<int>((qy >> 8) & 255));
        const int sx = static_cast<int>(bx);
        const int sy = static_cast<int>(by);
        const std::uint8_t* p0 = rows[sy] + sx * 4;
        const std::uint8_t* p1 = rows[sy + 1] + sx * 4;
        b = Mix(p0[0], p0[4], p1[0], p1[4], w);
        g = Mix(p0[1], p0[5], p1[1], p1[5], w);
        r = Mix(p0[2], p0[6], p1[2], p1[6], w);
        a = imageHasAlpha ? Mix(p0[3], p0[7], p1[3], p1[7], w) : 255;
        if (source.mask) {
          const std::uint8_t* m0 = maskRows[sy] + sx;
          const std::uint8_t* m1 = maskRows[sy + 1] + sx;
          m = Mix(m0[0], m0[1], m1[0], m1[1], w);
        }
      } else {
        const int sx = static_cast<int>(ix);
        const int sy = static_cast<int>(iy);
        const std::uint8_t* p = rows[sy] + sx * 4;
        b = p[0];
        g = p[1];
        r = p[2];
        a = imageHasAlpha ? p[3] : 255;
        if (source.mask) m = maskRows[sy][sx];
      }
      if (source.mask) a = a * (m + 1) >> 8;
      dst[0] = static_cast<std::uint8_t>(b);
      dst[1] = static_cast<std::uint8_t>(g);
      dst[2] = static_cast<std::uint8_t>(r);
      dst[3] = static_cast<std::uint8_t>(a);
    }
  }
  if (source.mask) source.mask->Unlock();
  image.Unlock();
  return false;
}

}  // namespace virelle::soft
