/*
 * Blends one row of source pixels onto a 32-bit destination in three ways: weighted by the
 * source's own alpha, ignoring that alpha, or skipping a colour key. Each public entry first runs
 * the wide loops, which consume whole vectors from the front of the row and advance d, s and n
 * past them. It then hands the rest of the row to the scalar loop. The scalar loops split on full
 * opacity, where the formulas drop o, and otherwise scale each source term by o and shift right by
 * 8 before any alpha weighting.
 */
#include "graphics/soft/SoftBlend.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "graphics/IDisplayObject.h"
#include "graphics/soft/SoftBlendWide.h"

namespace virelle::soft {

namespace {

// Clamps only from above: add and screen never fall below dv, since t * dv / 256 is at most t for
// dv up to 255.
inline int Min255(int x) { return x < 255 ? x : 255; }

// Applies op(d, s) to the three colour bytes of every pixel accepted by keep(s).
template <typename Keep, typename Op>
inline void ForEachColour(std::uint8_t* d, const std::uint8_t* s, int n, Keep keep, Op op) {
  // Only bytes 0..2 are written, so the destination alpha stays; the source alpha s[3] reaches op
  // as its third argument even where op ignores it.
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
  // The __restrict qualifiers require that d and s never overlap.
  for (int i = 0; i < n * 4; i += 4) {
    const int a = s[i + 3];
    d[i + 0] = static_cast<std::uint8_t>(op(d[i + 0], s[i + 0], a));
    d[i + 1] = static_cast<std::uint8_t>(op(d[i + 1], s[i + 1], a));
    d[i + 2] = static_cast<std::uint8_t>(op(d[i + 2], s[i + 2], a));
  }
}

// Alpha 0 leaves the pixel alone: multiply tests it; the other modes give d unchanged.
void BlendRow32Scalar(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o) {
  auto visible = [](const std::uint8_t* p) { return p[3] != 0; };
  if (o >= 255) {
    switch (mode) {
      case LAYERMODE_ADD:
        // Example: dv 100, sv 200, a 128 adds 200 * 128 / 256 = 100, giving 200; with dv 200 the
        // sum 300 clamps to 255.
        ForEachColourAllPixels(d, s, n, [](int dv, int sv, int a) { return Min255(dv + sv * a / 256); });
        return;
      case LAYERMODE_MULTIPLY:
        // At a = 0 this formula would still give dv * 255 >> 8, turning 100 into 99, which is why
        // it goes through the visible test.
        ForEachColour(d, s, n, visible, [](int dv, int sv, int a) { return dv * (255 - ((255 - sv) * a >> 8)) >> 8; });
        return;
      case LAYERMODE_SCREEN:
        ForEachColourAllPixels(d, s, n, [](int dv, int sv, int a) {
          const int t = sv * a / 256;
          // Example: dv 100, sv 200, a 255 gives t = 199 and 100 + 199 - 77 = 222.
          return Min255(dv + t - t * dv / 256);
        });
        return;
      default:
        // Example: dv 100, sv 200, a 128 adds 100 * 128 >> 8 = 50, giving 150.
        ForEachColourAllPixels(d, s, n, [](int dv, int sv, int a) { return dv + ((sv - dv) * a >> 8); });
        return;
    }
  }
  switch (mode) {
    case LAYERMODE_ADD:
      // Example: o 128, sv 200, a 255 scales sv to 100, then to 99, which is added to dv.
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
    default:
      // With o = 0 the scaled difference is 0, so every pixel keeps dv.
      ForEachColourAllPixels(d, s, n, [o](int dv, int sv, int a) { return dv + (((o * (sv - dv) >> 8) * a) >> 8); });
      return;
  }
}

// Its type, not just its answer, lets BlendRow24With pick the single memcpy of the whole row.
struct KeepAll {
  bool operator()(const std::uint8_t*) const { return true; }
};

// The alpha byte plays no part in the colour; keep only decides which pixels are touched. Example
// for multiply at full opacity: dv 200, sv 128 gives 100.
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
          // Copies all four bytes, alpha included; the n > 0 test keeps a negative n from reaching
          // memcpy as a huge size.
          if (n > 0) std::memcpy(d, s, static_cast<std::size_t>(n) * 4);
        } else {
          // With the skipping predicate each kept pixel is copied on its own, so skipped pixels
          // keep their destination bytes.
          for (int i = 0; i < n; ++i)
            if (all(s + 4 * i)) std::memcpy(d + 4 * i, s + 4 * i, 4);
        }
        return;
    }
  }
  switch (mode) {
    case LAYERMODE_ADD:
      // Example: o 128, sv 200 adds 100 to dv before the clamp.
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
      // Example: o 128, dv 100, sv 200 gives 100 + 50 = 150.
      ForEachColour(d, s, n, all, [o](int dv, int sv, int) { return dv + (o * (sv - dv) >> 8); });
      return;
  }
}

// The lambda is a different type from KeepAll, so only the non-skipping call reaches the bulk
// copy.
void BlendRow24Scalar(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent) {
  if (skipTransparent) BlendRow24With(d, s, n, mode, o, [](const std::uint8_t* p) { return p[3] != 0; });
  else BlendRow24With(d, s, n, mode, o, KeepAll());
}


void BlendRowColorKeyScalar(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key,
                            bool skipTransparent) {
  auto keep = [key, skipTransparent](const std::uint8_t* p) {
    // Bytes are stored B, G, R, so this reads the colour as 0xRRGGBB: bytes 0x10, 0x20, 0x30 give
    // 0x302010. The mask drops the key's top byte.
    const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                              static_cast<std::uint32_t>(p[2]) << 16;
    return rgb != (key & 0xFFFFFFu) && !(skipTransparent && p[3] == 0);
  };
  if (o >= 255) {
    // Mode plays no part here; full opacity copies the three colour bytes and leaves the
    // destination alpha.
    ForEachColour(d, s, n, keep, [](int, int sv, int) { return sv; });
  } else {
    // Example: o 128, dv 100, sv 200 gives 150.
    ForEachColour(d, s, n, keep, [o](int dv, int sv, int) { return dv + (o * (sv - dv) >> 8); });
  }
}

}  // namespace

// The wide loops take whole vectors, widest first; the scalar loop ends the row.
#if VIRELLE_SOFT_X86
#define VIRELLE_BLEND_WIDE(call)                                                   \
  do {                                                                             \
    const SimdLevel usable = UsableSimdLevel(level);                               \
    if (usable == SimdLevel::kAvx512) {                                            \
      const int done = avx512::call;                                               \
      d += 4 * done, s += 4 * done, n -= done;                                     \
    }                                                                              \
    if (usable >= SimdLevel::kAvx2) {                                              \
      const int done = avx2::call;                                                 \
      d += 4 * done, s += 4 * done, n -= done;                                     \
    }                                                                              \
    if (usable != SimdLevel::kScalar) {                                            \
      const int done = sse2::call;                                                 \
      d += 4 * done, s += 4 * done, n -= done;                                     \
    }                                                                              \
  } while (false)
#else
// Without x86 vectors only the scalar loop runs; the cast keeps level from being reported unused.
#define VIRELLE_BLEND_WIDE(call) static_cast<void>(level)
#endif

// The macro rewrites d, s and n in place, so the scalar call sees only the unblended tail. Example
// at the AVX2 level with n = 21: the 8-pixel loop takes 16, the 4-pixel loop 4, and the scalar
// loop the last 1.
void BlendRow32(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, SimdLevel level) {
  VIRELLE_BLEND_WIDE(BlendRow32Wide(d, s, n, mode, o));
  BlendRow32Scalar(d, s, n, mode, o);
}

void BlendRow24(std::uint8_t* d, const std::uint8_t* s, int n, int mode, int o, bool skipTransparent, SimdLevel level) {
  VIRELLE_BLEND_WIDE(BlendRow24Wide(d, s, n, mode, o, skipTransparent));
  BlendRow24Scalar(d, s, n, mode, o, skipTransparent);
}

void BlendRowColorKey(std::uint8_t* d, const std::uint8_t* s, int n, int o, std::uint32_t key, bool skipTransparent,
                      SimdLevel level) {
  VIRELLE_BLEND_WIDE(BlendRowColorKeyWide(d, s, n, o, key, skipTransparent));
  BlendRowColorKeyScalar(d, s, n, o, key, skipTransparent);
}

#undef VIRELLE_BLEND_WIDE

}  // namespace virelle::soft
