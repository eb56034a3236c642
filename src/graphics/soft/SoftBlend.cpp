#include "graphics/soft/SoftBlend.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/IDisplayObject.h"

namespace virelle::soft {

namespace {

inline int Min255(int x) { return x < 255 ? x : 255; }

// Applies op(d, s) to the three colour bytes of every pixel accepted by keep(s).
template <typename Keep, typename Op>
inline void ForEachColour(std::uint8_t* d, const std::uint8_t* s, int n, Keep keep, Op op) {
  for (int i = 0; i < n; ++i, d += 4, s += 4) {
    if (!keep(s)) continue;
    d[0] = static_cast<std::uint8_t>(op(d[0], s[0], s[3]));
    d[1] = static_cast<std::uint8_t>(op(d[1], s[1], s[3]));
    d[2] = static_cast<std::uint8_t>(op(d[2], s[2], s[3]));
  }
}

// For formulas that leave d unchanged when a is 0, so pixels of alpha 0 need no test
// and the loop has no branch.
template <typename Op>
inline void ForEachColourAllPixels(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, int n, Op op) {
  for (int i = 0; i < n * 4; i += 4) {
    const int a = s[i + 3];
    d[i + 0] = static_cast<std::uint8_t>(op(d[i + 0], s[i + 0], a));
    d[i + 1] = static_cast<std::uint8_t>(op(d[i + 1], s[i + 1], a));
    d[i + 2] = static_cast<std::uint8_t>(op(d[i + 2], s[i + 2], a));
  }
}

#if defined(__SSE2__)
// (x * y) >> 8 with an arithmetic shift, for 16-bit lanes whose result fits in 16 bits.
inline __m128i MulShift8(__m128i x, __m128i y) {
  const __m128i lo = _mm_mullo_epi16(x, y);
  const __m128i hi = _mm_mulhi_epi16(x, y);
  return _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
}

// Each pixel's alpha in its three colour lanes and 0 in its alpha lane, so the
// destination alpha byte stays as it is.
inline __m128i SpreadAlpha(__m128i px16) {
  const __m128i spread = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
  return _mm_and_si128(spread, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
}

// Normal mode with alpha, four pixels at a time; returns how many pixels it did.
// o = 255: d += (s - d) a >> 8; else d += ((o (s - d) >> 8) a) >> 8.
int BlendNormal32Wide(std::uint8_t* d, const std::uint8_t* s, int n, int o) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i opacity = _mm_set1_epi16(static_cast<short>(o));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i s16 = h == 0 ? _mm_unpacklo_epi8(sv, zero) : _mm_unpackhi_epi8(sv, zero);
      const __m128i d16 = h == 0 ? _mm_unpacklo_epi8(dv, zero) : _mm_unpackhi_epi8(dv, zero);
      __m128i delta = _mm_sub_epi16(s16, d16);
      if (o < 255) delta = MulShift8(opacity, delta);
      halves[h] = _mm_add_epi16(d16, MulShift8(delta, SpreadAlpha(s16)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(halves[0], halves[1]));
  }
  return i;
}
#else
int BlendNormal32Wide(std::uint8_t*, const std::uint8_t*, int, int) { return 0; }
#endif

}  // namespace

// Alpha 0 leaves the pixel alone: multiply tests it; the other modes give d unchanged.
void BlendRow32(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o) {
  auto visible = [](const std::uint8_t* p) { return p[3] != 0; };
  if (o >= 255) {
    switch (mode) {
      case LAYERMODE_ADD:
        ForEachColourAllPixels(d, s, n, [](int dv, int sv, int a) { return Min255(dv + sv * a / 256); });
        return;
      case LAYERMODE_MULTIPLY:
        ForEachColour(d, s, n, visible, [](int dv, int sv, int a) { return dv * (255 - ((255 - sv) * a >> 8)) >> 8; });
        return;
      case LAYERMODE_SCREEN:
        ForEachColourAllPixels(d, s, n, [](int dv, int sv, int a) {
          const int t = sv * a / 256;
          return Min255(dv + t - t * dv / 256);
        });
        return;
      default: {
        const int done = BlendNormal32Wide(d, s, n, o);
        ForEachColourAllPixels(d + 4 * done, s + 4 * done, n - done,
                               [](int dv, int sv, int a) { return dv + ((sv - dv) * a >> 8); });
        return;
      }
    }
  }
  switch (mode) {
    case LAYERMODE_ADD:
      ForEachColourAllPixels(d, s, n, [o](int dv, int sv, int a) { return Min255(dv + ((o * sv >> 8) * a >> 8)); });
      return;
    case LAYERMODE_MULTIPLY:
      ForEachColour(d, s, n, visible,
                    [o](int dv, int sv, int a) { return dv * (255 - (((o * (255 - sv)) >> 8) * a >> 8)) >> 8; });
      return;
    case LAYERMODE_SCREEN:
      ForEachColourAllPixels(d, s, n, [o](int dv, int sv, int a) {
        const int t = (o * sv >> 8) * a >> 8;
        return Min255(dv + t - (t * dv >> 8));
      });
      return;
    default: {
      const int done = BlendNormal32Wide(d, s, n, o);
      ForEachColourAllPixels(d + 4 * done, s + 4 * done, n - done,
                             [o](int dv, int sv, int a) { return dv + (((o * (sv - dv) >> 8) * a) >> 8); });
      return;
    }
  }
}

namespace {

struct KeepAll {
  bool operator()(const std::uint8_t*) const { return true; }
};

template <typename Keep>
void BlendRow24With(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, Keep all) {
  if (o >= 255) {
    switch (mode) {
      case LAYERMODE_ADD:
        ForEachColour(d, s, n, all, [](int dv, int sv, int) { return Min255(dv + sv); });
        return;
      case LAYERMODE_MULTIPLY:
        ForEachColour(d, s, n, all, [](int dv, int sv, int) { return dv * sv >> 8; });
        return;
      case LAYERMODE_SCREEN:
        ForEachColour(d, s, n, all, [](int dv, int sv, int) { return Min255(dv + sv - sv * dv / 256); });
        return;
      default:
        if constexpr (std::is_same_v<Keep, KeepAll>) {
          std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
        } else {
          for (int i = 0; i < n; ++i)
            if (all(s + 4 * i)) std::memcpy(d + 4 * i, s + 4 * i, 4);
        }
        return;
    }
  }
  switch (mode) {
    case LAYERMODE_ADD:
      ForEachColour(d, s, n, all, [o](int dv, int sv, int) { return Min255(dv + (o * sv >> 8)); });
      return;
    case LAYERMODE_MULTIPLY:
      ForEachColour(d, s, n, all, [o](int dv, int sv, int) { return dv * (255 - (o * (255 - sv) >> 8)) >> 8; });
      return;
    case LAYERMODE_SCREEN:
      ForEachColour(d, s, n, all, [o](int dv, int sv, int) {
        const int t = o * sv >> 8;
        return Min255(dv + t - (t * dv >> 8));
      });
      return;
    default:
      ForEachColour(d, s, n, all, [o](int dv, int sv, int) { return dv + (o * (sv - dv) >> 8); });
      return;
  }
}

}  // namespace

void BlendRow24(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent) {
  if (skipTransparent) BlendRow24With(d, s, n, mode, o, [](const std::uint8_t* p) { return p[3] != 0; });
  else BlendRow24With(d, s, n, mode, o, KeepAll());
}


void BlendRowColorKey(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent) {
  auto keep = [key, skipTransparent](const std::uint8_t* p) {
    const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                              static_cast<std::uint32_t>(p[2]) << 16;
    return rgb != (key & 0xFFFFFFu) && !(skipTransparent && p[3] == 0);
  };
  if (o >= 255) {
    ForEachColour(d, s, n, keep, [](int, int sv, int) { return sv; });
  } else {
    ForEachColour(d, s, n, keep, [o](int dv, int sv, int) { return dv + (o * (sv - dv) >> 8); });
  }
}

}  // namespace virelle::soft
