// The wide blend and sampling loops for SSE2 and, chosen at run time, AVX2: the
// same loop bodies compiled once per instruction set, plus an AVX2 loop that
// gathers the neighbours of a source with evenly spaced rows.
#include "graphics/soft/SoftSimd.h"

#if VIRELLE_SOFT_X86

#include <cstddef>
#include <cstdint>

#include "graphics/IDisplayObject.h"
#include "graphics/soft/SoftBlendWide.h"
#include "graphics/soft/SoftSimdOps.h"
#include "graphics/soft/SoftTransformWide.h"

namespace virelle::soft::sse2 {
using Ops = Sse2Ops;
#define VIRELLE_SIMD_TARGET
#include "graphics/soft/SoftBlendKernels.inl"
#include "graphics/soft/SoftTransformKernels.inl"
#undef VIRELLE_SIMD_TARGET
}  // namespace virelle::soft::sse2

namespace virelle::soft::avx2 {
using Ops = Avx2Ops;
#define VIRELLE_SIMD_TARGET VIRELLE_AVX2
#include "graphics/soft/SoftBlendKernels.inl"
#include "graphics/soft/SoftTransformKernels.inl"
#undef VIRELLE_SIMD_TARGET

// As BilinearRowWide, for a source whose row y starts at base + y pitch: the
// neighbour pairs are gathered by offset.
VIRELLE_AVX2 int BilinearRowGather(std::uint8_t* dst, const std::uint8_t* const* rows, int pitch, std::int64_t qx,
                                   std::int64_t qy, std::int64_t stepX, std::int64_t stepY, int n, bool opaque) {
  constexpr int kP = Ops::kPixels;
  if (n < kP || stepX >= kMaxWideStep || stepX <= -kMaxWideStep || stepY >= kMaxWideStep || stepY <= -kMaxWideStep)
    return 0;
  V px = Positions(qx, stepX);
  V py = Positions(qy, stepY);
  const V blockX = Ops::Set32(static_cast<std::uint32_t>(kP * stepX));
  const V blockY = Ops::Set32(static_cast<std::uint32_t>(kP * stepY));
  const V alpha = Ops::Set32(opaque ? 0xFF000000u : 0u);
  const V pitches = _mm256_set1_epi32(pitch);
  // Pixels 0, 1, 4, 5 and 2, 3, 6, 7: the order LoadPairs gives.
  const V order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  const auto* upper = reinterpret_cast<const long long*>(rows[0]);
  const auto* lower = reinterpret_cast<const long long*>(rows[0] + pitch);
  int i = 0;
  for (; i + kP <= n; i += kP, qx += kP * stepX, qy += kP * stepY) {
    if (i + kFetchAhead + kP <= n) FetchAhead(rows, qx, qy, stepX, stepY);
    const V offsets = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(py, 16), pitches),
                                       _mm256_slli_epi32(_mm256_srli_epi32(px, 16), 2));
    const V ordered = _mm256_permutevar8x32_epi32(offsets, order);
    const __m128i first = _mm256_castsi256_si128(ordered);
    const __m128i second = _mm256_extracti128_si256(ordered, 1);
    const V top0 = _mm256_i32gather_epi64(upper, first, 1), top1 = _mm256_i32gather_epi64(upper, second, 1);
    const V bottom0 = _mm256_i32gather_epi64(lower, first, 1), bottom1 = _mm256_i32gather_epi64(lower, second, 1);
    Ops::Store(dst + 4 * i, MixBlock(top0, top1, bottom0, bottom1, Weigh(px, py), alpha));
    px = Ops::Add32(px, blockX);
    py = Ops::Add32(py, blockY);
  }
  return i;
}
}  // namespace virelle::soft::avx2

#endif
