/*
 * Places the SSE2, AVX2 and AVX-512 instructions behind three structs whose static members share
 * names, at 4, 8 and 16 pixels per vector, so a loop body written against an Ops alias compiles
 * once per width. The AVX2 and AVX-512 members carry target attributes rather than needing the
 * whole file built for those sets, so they may run only after CpuSimdLevel has reported that
 * level. Avx512Ops offers a smaller set of members, so only loop bodies that keep to it can use
 * it.
 */
#pragma once
// Thin wrappers over the SSE2 and AVX2 integer instructions the wide software
// loops use, under the same names, so one loop body serves both widths. Every
// operation works within 128-bit lanes, so unpacking bytes to 16-bit values and
// packing them back keeps the pixel order at either width.
// Only for files that already checked VIRELLE_SOFT_X86.
#include <immintrin.h>

#include <cstdint>

namespace virelle::soft {

// Needs no target attribute: VIRELLE_SOFT_X86 is set only when the build already enables SSE2.
struct Sse2Ops {
  using V = __m128i;
  static constexpr int kPixels = 4;  // 32-bit pixels per vector

  // Unaligned forms, since pixel rows carry no alignment promise; each moves 16 bytes, four
  // pixels.
  static V Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Zero() { return _mm_setzero_si128(); }
  // The casts keep the bit pattern: Set16(0xFFFF) fills lanes with -1, and Set32(0xFF000000) gives
  // a mask of each pixel's alpha byte.
  static V Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
  static V Set32(std::uint32_t x) { return _mm_set1_epi32(static_cast<int>(x)); }
  // Unpacking against Zero widens bytes to 16 bits: Unpacklo8(v, Zero()) turns the low 8 bytes,
  // two pixels, into eight lanes of 0..255.
  static V Unpacklo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V Unpackhi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V Unpacklo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V Unpackhi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V Unpacklo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
  static V Unpackhi32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
  static V Unpacklo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
  static V Unpackhi64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
  // Saturates signed 16-bit lanes into bytes, so 300 packs to 255 and -5 to 0.
  static V Packus16(V a, V b) { return _mm_packus_epi16(a, b); }
  static V Packs32(V a, V b) { return _mm_packs_epi32(a, b); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
  // Mullo16 keeps the low 16 bits of each product, the Mulhi forms the high 16, signed or
  // unsigned. With one factor pre-shifted left by 8, Mulhiu16 acts as a multiply then >> 8: (200
  // << 8) * 128 >> 16 is 100.
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
  static V Mulhiu16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  // The 8 bytes at each of p[2h], p[2h + 1], in that order.
  static V LoadPairs(const std::uint8_t* const* p, int h) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2 * h])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p[2 * h + 1])));
  }
  template <int N> static V Slli16(V a) { return _mm_slli_epi16(a, N); }
  template <int N> static V Srli16(V a) { return _mm_srli_epi16(a, N); }
  template <int N> static V Srli32(V a) { return _mm_srli_epi32(a, N); }
  // Srai32 copies the sign bit in, so -256 shifted by 4 gives -16; the Srli forms fill with zeros.
  template <int N> static V Srai32(V a) { return _mm_srai_epi32(a, N); }
  template <int N> static V Srli64(V a) { return _mm_srli_epi64(a, N); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  // Equal 32-bit lanes, one whole pixel each, become all ones and the rest zero, a mask for And,
  // AndNot and Or.
  static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  // Every 16-bit lane takes the value of the fourth lane of its group of four
  // (the alpha of the pixel the lane belongs to).
  static V BroadcastLane3(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xFF), 0xFF); }
  // 16-bit lane K in lanes 0..3 and lane K + 4 in lanes 4..7 (K = 0..3).
  template <int K> static V SpreadPair(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, K * 0x55), K * 0x55); }
};

// Lets single functions use AVX2 in a file built without it; such a function may run only on a
// processor that reports AVX2.
#define VIRELLE_AVX2 __attribute__((target("avx2")))

struct Avx2Ops {
  using V = __m256i;
  static constexpr int kPixels = 8;

  VIRELLE_AVX2 static V Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  VIRELLE_AVX2 static void Store(std::uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  VIRELLE_AVX2 static V Zero() { return _mm256_setzero_si256(); }
  VIRELLE_AVX2 static V Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
  VIRELLE_AVX2 static V Set32(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  VIRELLE_AVX2 static V Unpacklo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  VIRELLE_AVX2 static V Unpackhi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  VIRELLE_AVX2 static V Unpacklo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  VIRELLE_AVX2 static V Unpackhi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  VIRELLE_AVX2 static V Unpacklo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  VIRELLE_AVX2 static V Unpackhi32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  VIRELLE_AVX2 static V Unpacklo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  VIRELLE_AVX2 static V Unpackhi64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  VIRELLE_AVX2 static V Packus16(V a, V b) { return _mm256_packus_epi16(a, b); }
  VIRELLE_AVX2 static V Packs32(V a, V b) { return _mm256_packs_epi32(a, b); }
  VIRELLE_AVX2 static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  VIRELLE_AVX2 static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  VIRELLE_AVX2 static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  VIRELLE_AVX2 static V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
  VIRELLE_AVX2 static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  VIRELLE_AVX2 static V Mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
  VIRELLE_AVX2 static V Mulhiu16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  // The 8 bytes at each of p[2h], p[2h + 1] in the low lane and at p[4 + 2h],
  // p[5 + 2h] in the high lane: whole-lane operations then keep pixels in order.
  VIRELLE_AVX2 static V LoadPairs(const std::uint8_t* const* p, int h) {
    // The cast leaves the upper half undefined until the insert fills it. With h = 0 the low half
    // takes p[0], p[1] and the high half p[4], p[5], so p needs 2h + 6 pointers.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Sse2Ops::LoadPairs(p, h)), Sse2Ops::LoadPairs(p + 4, h), 1);
  }
  template <int N> VIRELLE_AVX2 static V Slli16(V a) { return _mm256_slli_epi16(a, N); }
  template <int N> VIRELLE_AVX2 static V Srli16(V a) { return _mm256_srli_epi16(a, N); }
  template <int N> VIRELLE_AVX2 static V Srli32(V a) { return _mm256_srli_epi32(a, N); }
  template <int N> VIRELLE_AVX2 static V Srai32(V a) { return _mm256_srai_epi32(a, N); }
  template <int N> VIRELLE_AVX2 static V Srli64(V a) { return _mm256_srli_epi64(a, N); }
  VIRELLE_AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
  VIRELLE_AVX2 static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  VIRELLE_AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  VIRELLE_AVX2 static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  // Control 0xFF picks index 3 for all four positions, in lanes 0..3 by shufflelo and 4..7 by
  // shufflehi, within each 128-bit half.
  VIRELLE_AVX2 static V BroadcastLane3(V a) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xFF), 0xFF);
  }
  template <int K> VIRELLE_AVX2 static V SpreadPair(V a) {
    // Byte indices within a 128-bit lane: for K = 1, bytes 2 and 3 (16-bit lane 1) fill lanes 0..3
    // and bytes 10 and 11 (lane 5) fill lanes 4..7, as Sse2Ops::SpreadPair gives. The pattern is
    // written twice because the byte shuffle indexes only within each half.
    constexpr char lo = 2 * K, hi = 2 * K + 1, lo4 = 2 * K + 8, hi4 = 2 * K + 9;
    return _mm256_shuffle_epi8(a, _mm256_setr_epi8(lo, hi, lo, hi, lo, hi, lo, hi, lo4, hi4, lo4, hi4, lo4, hi4, lo4, hi4,
                                                   lo, hi, lo, hi, lo, hi, lo, hi, lo4, hi4, lo4, hi4, lo4, hi4, lo4, hi4));
  }
};

// Enables AVX2 together with AVX-512 F, BW and VL for each marked function, the same three the
// AVX-512 level requires.
#define VIRELLE_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

// The same operations on 512-bit vectors (AVX-512 F, BW and VL).
struct Avx512Ops {
  using V = __m512i;
  static constexpr int kPixels = 16;

  // These intrinsics take untyped pointers, so no cast is needed; like the narrower forms they
  // accept any alignment.
  VIRELLE_AVX512 static V Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  VIRELLE_AVX512 static void Store(std::uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
  VIRELLE_AVX512 static V Zero() { return _mm512_setzero_si512(); }
  VIRELLE_AVX512 static V Set16(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
  VIRELLE_AVX512 static V Set32(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  VIRELLE_AVX512 static V Unpacklo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
  VIRELLE_AVX512 static V Unpackhi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
  VIRELLE_AVX512 static V Unpacklo64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
  VIRELLE_AVX512 static V Unpackhi64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }
  VIRELLE_AVX512 static V Packus16(V a, V b) { return _mm512_packus_epi16(a, b); }
  VIRELLE_AVX512 static V Packs32(V a, V b) { return _mm512_packs_epi32(a, b); }
  VIRELLE_AVX512 static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  VIRELLE_AVX512 static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
  VIRELLE_AVX512 static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
  VIRELLE_AVX512 static V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
  VIRELLE_AVX512 static V Mulhi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
  VIRELLE_AVX512 static V Mulhiu16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
  // As Avx2Ops::LoadPairs, lane by lane: lane L holds the pairs at p[4 L + 2 h] and
  // p[4 L + 2 h + 1].
  VIRELLE_AVX512 static V LoadPairs(const std::uint8_t* const* p, int h) {
    // zextsi128 zeroes lanes 1..3 before the inserts fill them. Lane L reads p[4L + 2h] and p[4L +
    // 2h + 1], so p needs 2h + 14 pointers.
    const V low = _mm512_zextsi128_si512(Sse2Ops::LoadPairs(p, h));
    const V two = _mm512_inserti32x4(low, Sse2Ops::LoadPairs(p + 4, h), 1);
    const V three = _mm512_inserti32x4(two, Sse2Ops::LoadPairs(p + 8, h), 2);
    return _mm512_inserti32x4(three, Sse2Ops::LoadPairs(p + 12, h), 3);
  }
  template <int N> VIRELLE_AVX512 static V Slli16(V a) { return _mm512_slli_epi16(a, N); }
  template <int N> VIRELLE_AVX512 static V Srli16(V a) { return _mm512_srli_epi16(a, N); }
  template <int N> VIRELLE_AVX512 static V Srli32(V a) { return _mm512_srli_epi32(a, N); }
  template <int N> VIRELLE_AVX512 static V Srli64(V a) { return _mm512_srli_epi64(a, N); }
  VIRELLE_AVX512 static V And(V a, V b) { return _mm512_and_si512(a, b); }
  VIRELLE_AVX512 static V AndNot(V a, V b) { return _mm512_andnot_si512(a, b); }
  VIRELLE_AVX512 static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  // All ones in the 32-bit lanes that are equal, as the narrower compares give.
  VIRELLE_AVX512 static V CmpEq32(V a, V b) {
    // The compare yields a mask register with one bit per 32-bit lane; the zero-masking move turns
    // set bits into -1 lanes and clear bits into 0.
    return _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(a, b), _mm512_set1_epi32(-1));
  }
  VIRELLE_AVX512 static V BroadcastLane3(V a) {
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(a, 0xFF), 0xFF);
  }
  template <int K> VIRELLE_AVX512 static V SpreadPair(V a) {
    constexpr char lo = 2 * K, hi = 2 * K + 1, lo4 = 2 * K + 8, hi4 = 2 * K + 9;
    // The 16-byte pattern is built as in Avx2Ops; broadcast_i32x4 copies it to all four lanes,
    // since the byte shuffle indexes only within a lane.
    const __m128i lane = _mm_setr_epi8(lo, hi, lo, hi, lo, hi, lo, hi, lo4, hi4, lo4, hi4, lo4, hi4, lo4, hi4);
    return _mm512_shuffle_epi8(a, _mm512_broadcast_i32x4(lane));
  }
};

}  // namespace virelle::soft
