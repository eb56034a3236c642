// The wide blend and sampling loops for SSE2 and, chosen at run time, AVX2 and
// AVX-512: the same loop bodies compiled once per instruction set, plus an AVX2
// loop that gathers the neighbours of a source with evenly spaced rows and an
// AVX-512 one that mostly picks them out of whole rows instead.
#include "graphics/soft/SoftSimd.h"

#if VIRELLE_SOFT_X86

#include <algorithm>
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

// The neighbour pairs of a block, fetched by offset from the first source row (row
// y starts at y pitch bytes).
VIRELLE_AVX2 inline BlockPairs GatherPairs(const long long* upper, const long long* lower, V px, V py, V pitches) {
  const V order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  const V offsets = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(py, 16), pitches),
                                     _mm256_slli_epi32(_mm256_srli_epi32(px, 16), 2));
  const V ordered = _mm256_permutevar8x32_epi32(offsets, order);
  const __m128i first = _mm256_castsi256_si128(ordered);
  const __m128i second = _mm256_extracti128_si256(ordered, 1);
  return {_mm256_i32gather_epi64(upper, first, 1), _mm256_i32gather_epi64(upper, second, 1),
          _mm256_i32gather_epi64(lower, first, 1), _mm256_i32gather_epi64(lower, second, 1)};
}

// As BilinearRowWide, for a source whose row y starts at base + y pitch: the
// neighbour pairs are gathered by offset.
VIRELLE_AVX2 int BilinearRowGather(std::uint8_t* dst, const std::uint8_t* const* rows, int pitch, std::int64_t qx,
                                   std::int64_t qy, std::int64_t stepX, std::int64_t stepY, int n, bool opaque) {
  constexpr int kP = Ops::kPixels;
  if (!CanWalk(n, stepX, stepY)) return 0;
  Walk walk = StartWalk(qx, qy, stepX, stepY, opaque);
  const V pitches = _mm256_set1_epi32(pitch);
  const auto* upper = reinterpret_cast<const long long*>(rows[0]);
  const auto* lower = reinterpret_cast<const long long*>(rows[0] + pitch);
  int i = 0;
  for (; i + kP <= n; i += kP, qx += kP * stepX, qy += kP * stepY) {
    if (i + kFetchAhead + kP <= n) FetchAhead(rows, qx, qy, stepX, stepY);
    const BlockPairs pairs = GatherPairs(upper, lower, walk.px, walk.py, pitches);
    StoreBlock(dst + 4 * i, walk, pairs);
  }
  return i;
}
}  // namespace virelle::soft::avx2

// GCC 12's AVX-512 headers leave a deliberately undefined operand that its own
// flow analysis then reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace virelle::soft::avx512 {
using Ops = Avx512Ops;
#define VIRELLE_SIMD_TARGET VIRELLE_AVX512
#include "graphics/soft/SoftBlendKernels.inl"
#include "graphics/soft/SoftTransformKernels.inl"
#undef VIRELLE_SIMD_TARGET

// Gathered by offset from the first source row (row y starts at y pitch bytes).
VIRELLE_AVX512 inline BlockPairs GatherPairs(const long long* upper, const long long* lower, V px, V py, V pitches) {
  const V order = _mm512_setr_epi32(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  const V offsets = _mm512_add_epi32(_mm512_mullo_epi32(_mm512_srli_epi32(py, 16), pitches),
                                     _mm512_slli_epi32(_mm512_srli_epi32(px, 16), 2));
  const V ordered = _mm512_permutexvar_epi32(order, offsets);
  const __m256i first = _mm512_castsi512_si256(ordered);
  const __m256i second = _mm512_extracti64x4_epi64(ordered, 1);
  return {_mm512_i32gather_epi64(first, upper, 1), _mm512_i32gather_epi64(second, upper, 1),
          _mm512_i32gather_epi64(first, lower, 1), _mm512_i32gather_epi64(second, lower, 1)};
}

// Eight pixels from each of a and b.
VIRELLE_AVX512 inline V TwoRows(const std::uint8_t* a, const std::uint8_t* b) {
  return _mm512_inserti64x4(_mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a))),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), 1);
}

// Where the neighbours of eight pixels lie: within 8 columns from `left` of rows
// `top` to `top` + 3 when `fits`.
struct Window {
  std::int64_t left, top;
  bool fits;
};

inline Window FindWindow(std::int64_t qx, std::int64_t qy, std::int64_t stepX, std::int64_t stepY,
                         std::int64_t lastLeft) {
  // Positions are linear along the pixels, so the ends hold the extremes.
  const std::int64_t x0 = qx >> 16, x7 = (qx + 7 * stepX) >> 16;
  const std::int64_t y0 = qy >> 16, y7 = (qy + 7 * stepY) >> 16;
  const std::int64_t left = std::min(x0, x7), top = std::min(y0, y7);
  return {left, top, std::max(x0, x7) - left <= 6 && std::max(y0, y7) - top <= 2 && left <= lastLeft};
}

// The top neighbour pairs of eight pixels (as one 8-pixel half of BlockPairs gives
// them: [0, 1, 4, 5 | 2, 3, 6, 7]) and, `nextRow` further on, the bottom ones.
VIRELLE_AVX512 inline void WindowPairs(const std::uint8_t* rows, int pitch, const Window& w, std::int64_t lastRow,
                                       V topIndex, V& top, V& bottom) {
  const std::uint8_t* base = rows + static_cast<std::ptrdiff_t>(w.top) * pitch + w.left * 4;
  // A row past the area is never picked: it stands in for the last one.
  const std::int64_t below = lastRow - w.top;
  const V rows01 = TwoRows(base, base + std::min<std::int64_t>(1, below) * pitch);
  const V rows23 = TwoRows(base + std::min<std::int64_t>(2, below) * pitch, base + std::min<std::int64_t>(3, below) * pitch);
  top = _mm512_permutex2var_epi32(rows01, topIndex, rows23);
  bottom = _mm512_permutex2var_epi32(rows01, _mm512_add_epi32(topIndex, _mm512_set1_epi32(8)), rows23);
}

// As avx2::BilinearRowGather, sixteen pixels at a time, for a source area of areaW
// x areaH pixels. A block whose halves each find their neighbours within 8 pixels
// of 4 rows loads those rows whole and picks the pairs out with permutes, which is
// cheaper than gathering them; the bytes are the same either way.
VIRELLE_AVX512 int BilinearRowGather(std::uint8_t* dst, const std::uint8_t* const* rows, int pitch, int areaW,
                                     int areaH, std::int64_t qx, std::int64_t qy, std::int64_t stepX,
                                     std::int64_t stepY, int n, bool opaque) {
  constexpr int kP = Ops::kPixels;
  if (!CanWalk(n, stepX, stepY)) return 0;
  Walk walk = StartWalk(qx, qy, stepX, stepY, opaque);
  const V pitches = _mm512_set1_epi32(pitch);
  const auto* upper = reinterpret_cast<const long long*>(rows[0]);
  const auto* lower = reinterpret_cast<const long long*>(rows[0] + pitch);
  // Pixel k's pair [x, x + 1] of a half goes to elements 2 m and 2 m + 1, where k
  // comes m-th in the order 0, 1, 4, 5, 2, 3, 6, 7 (8 more in the second half).
  const V spreadFirst = _mm512_setr_epi32(0, 0, 1, 1, 4, 4, 5, 5, 2, 2, 3, 3, 6, 6, 7, 7);
  const V spreadSecond = _mm512_add_epi32(spreadFirst, _mm512_set1_epi32(8));
  const V right = _mm512_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1);
  const std::int64_t lastLeft = areaW - 8, lastRow = areaH - 1;
  int i = 0;
  for (; i + kP <= n; i += kP, qx += kP * stepX, qy += kP * stepY) {
    const Window first = FindWindow(qx, qy, stepX, stepY, lastLeft);
    const Window second = FindWindow(qx + 8 * stepX, qy + 8 * stepY, stepX, stepY, lastLeft);
    BlockPairs pairs;
    if (first.fits && second.fits) {
      const V left = _mm512_mask_blend_epi32(0xFF00, _mm512_set1_epi32(static_cast<int>(first.left)),
                                             _mm512_set1_epi32(static_cast<int>(second.left)));
      const V top = _mm512_mask_blend_epi32(0xFF00, _mm512_set1_epi32(static_cast<int>(first.top)),
                                            _mm512_set1_epi32(static_cast<int>(second.top)));
      const V index = _mm512_add_epi32(_mm512_slli_epi32(_mm512_sub_epi32(_mm512_srli_epi32(walk.py, 16), top), 3),
                                       _mm512_sub_epi32(_mm512_srli_epi32(walk.px, 16), left));
      V topA, bottomA, topB, bottomB;
      WindowPairs(rows[0], pitch, first, lastRow, _mm512_add_epi32(_mm512_permutexvar_epi32(spreadFirst, index), right),
                  topA, bottomA);
      WindowPairs(rows[0], pitch, second, lastRow,
                  _mm512_add_epi32(_mm512_permutexvar_epi32(spreadSecond, index), right), topB, bottomB);
      pairs = {_mm512_shuffle_i64x2(topA, topB, 0x44), _mm512_shuffle_i64x2(topA, topB, 0xEE),
               _mm512_shuffle_i64x2(bottomA, bottomB, 0x44), _mm512_shuffle_i64x2(bottomA, bottomB, 0xEE)};
    } else {
      pairs = GatherPairs(upper, lower, walk.px, walk.py, pitches);
    }
    StoreBlock(dst + 4 * i, walk, pairs);
  }
  return i;
}

}  // namespace virelle::soft::avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
