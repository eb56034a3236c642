#include "graphics/soft/SoftTransform.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

#include "graphics/soft/SoftTransformWide.h"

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

// Never above 255: the weights of any position sum to at most 259 and each term is
// rounded down.
inline int Mix(int s00, int s10, int s01, int s11, const Weights& w) {
  return (s00 * w.w00 >> 8) + (s10 * w.w10 >> 8) + (s01 * w.w01 >> 8) + (s11 * w.w11 >> 8);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }  // b > 0

// A run [first, last) of the pixels of a row.
struct Span {
  int first = 0, last = 0;
  bool Empty() const { return first >= last; }
  Span Within(const Span& o) const {
    Span s{std::max(first, o.first), std::min(last, o.last)};
    if (s.first > s.last) s.first = s.last;
    return s;
  }
};

// The i in [0, n) with lo <= start + i step < hi: the positions along a row are
// linear in i, so they form one run.
Span IndexSpan(std::int64_t start, std::int64_t step, std::int64_t lo, std::int64_t hi, int n) {
  std::int64_t first, last;
  if (step == 0) {
    if (start < lo || start >= hi) return {};
    first = 0, last = n;
  } else if (step > 0) {
    first = CeilDiv(lo - start, step);
    last = CeilDiv(hi - start, step);
  } else {
    first = FloorDiv(start - hi, -step) + 1;
    last = FloorDiv(start - lo, -step) + 1;
  }
  first = std::clamp<std::int64_t>(first, 0, n);
  last = std::clamp<std::int64_t>(last, first, n);
  return {static_cast<int>(first), static_cast<int>(last)};
}

// What one row of the copy reads.
struct RowSampler {
  const std::vector<const std::uint8_t*>& rows;
  const std::vector<const std::uint8_t*>& maskRows;  // empty without a mask
  bool imageHasAlpha;
  int pitch;  // the distance between rows when it is the same for all, else 0
  int areaW, areaH;

  // The source pixel holding the position: its bytes, the alpha replaced by 255
  // without an alpha channel, and scaled by the mask.
  void Nearest(std::uint8_t* dst, std::int64_t u, std::int64_t v) const {
    const std::size_t sx = static_cast<std::size_t>(u >> 16);
    const std::size_t sy = static_cast<std::size_t>(v >> 16);
    const std::uint8_t* p = rows[sy] + sx * 4;
    const int a = imageHasAlpha ? p[3] : 255;
    dst[0] = p[0];
    dst[1] = p[1];
    dst[2] = p[2];
    dst[3] = static_cast<std::uint8_t>(maskRows.empty() ? a : a * (maskRows[sy][sx] + 1) >> 8);
  }

  // The four neighbours of the position moved back by half a pixel (qx, qy).
  void Bilinear(std::uint8_t* dst, std::int64_t qx, std::int64_t qy) const {
    const Weights w = BilinearWeights(static_cast<int>((qx >> 8) & 255), static_cast<int>((qy >> 8) & 255));
    const std::size_t sx = static_cast<std::size_t>(qx >> 16);
    const std::size_t sy = static_cast<std::size_t>(qy >> 16);
    const std::uint8_t* p0 = rows[sy] + sx * 4;
    const std::uint8_t* p1 = rows[sy + 1] + sx * 4;
    for (int k = 0; k < 4; ++k) dst[k] = static_cast<std::uint8_t>(Mix(p0[k], p0[k + 4], p1[k], p1[k + 4], w));
    if (!imageHasAlpha) dst[3] = 255;
    if (!maskRows.empty()) ApplyMask(dst, qx, qy, w);
  }

  void ApplyMask(std::uint8_t* dst, std::int64_t qx, std::int64_t qy, const Weights& w) const {
    const std::uint8_t* m0 = maskRows[static_cast<std::size_t>(qy >> 16)] + (qx >> 16);
    const std::uint8_t* m1 = maskRows[static_cast<std::size_t>(qy >> 16) + 1] + (qx >> 16);
    dst[3] = static_cast<std::uint8_t>(dst[3] * (Mix(m0[0], m0[1], m1[0], m1[1], w) + 1) >> 8);
  }
};

// Bilinear samples of n pixels from (qx, qy): whole vectors first, then one by one.
void BilinearRun(const RowSampler& sampler, std::uint8_t* dst, std::int64_t qx, std::int64_t qy, std::int64_t stepX,
                 std::int64_t stepY, int n, bool wide, SimdLevel level) {
  int done = 0;
#if VIRELLE_SOFT_X86
  const bool opaque = !sampler.imageHasAlpha;
  if (wide && level == SimdLevel::kAvx512)
    done = sampler.pitch > 0
               ? avx512::BilinearRowGather(dst, sampler.rows.data(), sampler.pitch, sampler.areaW, sampler.areaH, qx,
                                           qy, stepX, stepY, n, opaque)
               : avx512::BilinearRowWide(dst, sampler.rows.data(), qx, qy, stepX, stepY, n, opaque);
  if (wide && level >= SimdLevel::kAvx2 && done < n)
    done += sampler.pitch > 0 ? avx2::BilinearRowGather(dst + 4 * done, sampler.rows.data(), sampler.pitch,
                                                        qx + done * stepX, qy + done * stepY, stepX, stepY, n - done,
                                                        opaque)
                              : avx2::BilinearRowWide(dst + 4 * done, sampler.rows.data(), qx + done * stepX,
                                                      qy + done * stepY, stepX, stepY, n - done, opaque);
  if (wide && level != SimdLevel::kScalar && done < n)
    done += sse2::BilinearRowWide(dst + 4 * done, sampler.rows.data(), qx + done * stepX, qy + done * stepY, stepX,
                                  stepY, n - done, opaque);
  // The wide loops leave the mask to this pass.
  if (!sampler.maskRows.empty())
    for (int i = 0; i < done; ++i) {
      const std::int64_t x = qx + i * stepX, y = qy + i * stepY;
      sampler.ApplyMask(dst + 4 * i, x, y,
                        BilinearWeights(static_cast<int>((x >> 8) & 255), static_cast<int>((y >> 8) & 255)));
    }
#else
  static_cast<void>(wide), static_cast<void>(level);
#endif
  for (int i = done; i < n; ++i) sampler.Bilinear(dst + 4 * i, qx + i * stepX, qy + i * stepY);
}

}  // namespace

bool BuildTransformedCopy(const TransformSource& source, const CMatrix2D& inverse, const CRect& bounds, bool bilinear,
                          bool keepOpaque, CSurface& out, SimdLevel level) {
  ISurface& image = *source.image;
  const bool imageHasAlpha = image.GetFormat() == PIXELFORMAT_A8R8G8B8;
  const int format = keepOpaque ? PIXELFORMAT_X8R8G8B8 : PIXELFORMAT_A8R8G8B8;
  // The copy's buffer may be an earlier copy's: every pixel is written below, the
  // ones outside the image as transparent black.
  if (out.Recreate(bounds.GetWidth(), bounds.GetHeight(), format, 0)) return true;
  const int width = bounds.GetWidth();
  if (width == 0 || bounds.GetHeight() == 0) return false;
  const int areaW = source.area.GetWidth();
  const int areaH = source.area.GetHeight();
  const int areaX = source.area.GetLeft();
  const int areaY = source.area.GetTop();
  if (areaW <= 0 || areaH <= 0) {
    for (int j = 0; j < bounds.GetHeight(); ++j) std::memset(out.GetLine(j), 0, static_cast<std::size_t>(width) * 4);
    return false;
  }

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
  auto fixed = [](double x) {
    constexpr double kLimit = 1.0e12;  // keeps the fixed-point values far inside int64
    return std::llround(std::clamp(x * 65536.0, -kLimit, kLimit));
  };
  const std::int64_t stepU = fixed(inverse.a);
  const std::int64_t stepV = fixed(inverse.c);
  // Evenly spaced rows let the neighbours be fetched by offset from the first row.
  std::ptrdiff_t pitch = areaH >= 2 ? rows[1] - rows[0] : 0;
  for (int y = 2; y < areaH && pitch > 0; ++y)
    if (rows[y] - rows[y - 1] != pitch) pitch = 0;
  if (pitch <= 0 || pitch * areaH >= (std::ptrdiff_t{1} << 31)) pitch = 0;
  const RowSampler sampler{rows, maskRows, imageHasAlpha, static_cast<int>(pitch), areaW, areaH};
  const SimdLevel usable = UsableSimdLevel(level);
  const bool wide = areaW <= kMaxWideSide && areaH <= kMaxWideSide;
  const std::int64_t areaRight = std::int64_t{areaW} << 16, areaBottom = std::int64_t{areaH} << 16;
  for (int j = 0; j < bounds.GetHeight(); ++j) {
    float fx, fy;
    inverse.TransformPoint(static_cast<float>(bounds.GetLeft()) + 0.5f,
                           static_cast<float>(bounds.GetTop() + j) + 0.5f, fx, fy);
    // Pixel i samples (u + i stepU, v + i stepV). Inside: the pixels whose position
    // lies in the area; of those, blended: the pixels whose four neighbours do.
    const std::int64_t u = fixed(fx);
    const std::int64_t v = fixed(fy);
    const Span inside = IndexSpan(u, stepU, 0, areaRight, width).Within(IndexSpan(v, stepV, 0, areaBottom, width));
    Span blended{inside.last, inside.last};
    if (bilinear && areaW >= 2 && areaH >= 2) {
      const Span b = IndexSpan(u, stepU, 0x8000, areaRight - 0x8000, width)
                         .Within(IndexSpan(v, stepV, 0x8000, areaBottom - 0x8000, width))
                         .Within(inside);
      if (!b.Empty()) blended = b;
    }
    std::uint8_t* dst = out.GetLine(j);
    std::memset(dst, 0, static_cast<std::size_t>(inside.first) * 4);
    std::memset(dst + 4 * inside.last, 0, static_cast<std::size_t>(width - inside.last) * 4);
    for (int i = inside.first; i < blended.first; ++i) sampler.Nearest(dst + 4 * i, u + i * stepU, v + i * stepV);
    BilinearRun(sampler, dst + 4 * blended.first, u + blended.first * stepU - 0x8000,
                v + blended.first * stepV - 0x8000, stepU, stepV, blended.last - blended.first, wide, usable);
    for (int i = blended.last; i < inside.last; ++i) sampler.Nearest(dst + 4 * i, u + i * stepU, v + i * stepV);
  }
  if (source.mask) source.mask->Unlock();
  image.Unlock();
  return false;
}

}  // namespace virelle::soft
