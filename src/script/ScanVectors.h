#pragma once
// The tokenizer's runs read 64 bytes at a time: in AVX2 where the machine has it
// (chosen once at run time), else in SSE2 where the compiler targets it, or in plain
// C++. (AVX-512 was tried: with its mask registers the short blocks of a text line
// came out slower than with AVX2.) Bit i of a mask stands for byte i.
#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define VIRELLE_SCAN_X86 1
#include <immintrin.h>
#endif

namespace virelle::script_scan {

// The lead bytes of a character set in which every lead takes exactly one more byte,
// as two ranges of byte values (the same one twice when there is one); `paired`
// false when there are none.
struct LeadRanges {
  bool paired = false;
  std::uint8_t low[2] = {0, 0};
  std::uint8_t span[2] = {0, 0};  // last minus first byte of each range
  bool Contains(std::uint8_t c) const {
    return static_cast<std::uint8_t>(c - low[0]) <= span[0] || static_cast<std::uint8_t>(c - low[1]) <= span[1];
  }
};

// Vector widths, narrowest first. The base is SSE2 on x86 and plain C++ elsewhere.
enum EVectorLevel : int { VECTOR_BASE = 0, VECTOR_AVX2 = 1 };

// The level in use: the best the machine has unless lowered by SetVectorLevel.
extern int gVectorLevel;
// Lowers (or restores, up to what the machine has) the level in use, so that the
// narrower paths can be checked against the wider ones on one machine.
void SetVectorLevel(int level);

// A run's bytes: its special bytes (delimiters, CR, LF and, with escapes, the
// backslash), the CR and LF among them, and the lead bytes of `LeadRanges`.
struct RunMasks {
  std::uint64_t special = 0;
  std::uint64_t lineEnds = 0;
  std::uint64_t leads = 0;
};

// A block's special bytes that act, and whether the next block's first byte is the
// trailing byte of a character.
struct BlockMask {
  std::uint64_t special = 0;
  std::uint64_t carry = 0;
};

namespace detail {

// Drops the trailing bytes of multibyte characters from the special bytes, except
// CR and LF, which always act; the first byte trails when `carry` is set. A byte
// after a stretch of leads trails exactly when the stretch has odd length: a
// stretch's odd positions flip when it starts on an odd bit, which the carry out of
// adding its start to it sets apart.
inline BlockMask DropTrailing(const RunMasks& m, bool paired, std::uint64_t carry) {
  if (!paired || (m.leads == 0 && carry == 0)) return {m.special, 0};
  constexpr std::uint64_t kEven = 0x5555555555555555u;
  const std::uint64_t leads = m.leads & ~carry;
  const std::uint64_t followsLead = (leads << 1) | carry;
  const std::uint64_t oddStarts = leads & ~kEven & ~followsLead;
  std::uint64_t evenStartSums = 0;
  const bool out = __builtin_add_overflow(oddStarts, leads, &evenStartSums);
  const std::uint64_t trailing = (kEven ^ (evenStartSums << 1)) & followsLead;
  return {m.special & ~(trailing & ~m.lineEnds), out ? 1u : 0u};
}

#if defined(VIRELLE_SCAN_X86)
// The bytes equal to one of the delimiters of `R` from the I-th on, other than LF
// (which the callers take with CR).
template <class R, std::size_t I = 0>
__attribute__((target("avx2"), always_inline)) inline __m256i Delimiters256(__m256i v) {
  if constexpr (I == sizeof(R::kDelimiters)) {
    return _mm256_setzero_si256();
  } else if constexpr (R::kDelimiters[I] == '\n') {
    return Delimiters256<R, I + 1>(v);
  } else {
    return _mm256_or_si256(Delimiters256<R, I + 1>(v), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(R::kDelimiters[I])));
  }
}

template <class R, std::size_t I = 0>
[[gnu::always_inline]] inline __m128i Delimiters128(__m128i v) {
  if constexpr (I == sizeof(R::kDelimiters)) {
    return _mm_setzero_si128();
  } else if constexpr (R::kDelimiters[I] == '\n') {
    return Delimiters128<R, I + 1>(v);
  } else {
    return _mm_or_si128(Delimiters128<R, I + 1>(v), _mm_cmpeq_epi8(v, _mm_set1_epi8(R::kDelimiters[I])));
  }
}

template <class R>
__attribute__((target("avx2"))) BlockMask ScanBlock256(const char* p, const LeadRanges& leads, std::uint64_t carry) {
  RunMasks m;
  for (int h = 0; h < 2; ++h) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * h));
    const __m256i ends =
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')));
    __m256i special = _mm256_or_si256(ends, Delimiters256<R>(v));
    if constexpr (R::kEscapes) special = _mm256_or_si256(special, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')));
    const int shift = 32 * h;
    m.special |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(special))} << shift;
    m.lineEnds |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(ends))} << shift;
    if (leads.paired && _mm256_movemask_epi8(v) != 0) {
      const __m256i t0 = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(leads.low[0])));
      const __m256i t1 = _mm256_sub_epi8(v, _mm256_set1_epi8(static_cast<char>(leads.low[1])));
      const __m256i span0 = _mm256_set1_epi8(static_cast<char>(leads.span[0]));
      const __m256i span1 = _mm256_set1_epi8(static_cast<char>(leads.span[1]));
      const __m256i in0 = _mm256_cmpeq_epi8(_mm256_min_epu8(t0, span0), t0);
      const __m256i in1 = _mm256_cmpeq_epi8(_mm256_min_epu8(t1, span1), t1);
      m.leads |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(in0, in1)))} << shift;
    }
  }
  return DropTrailing(m, leads.paired, carry);
}

template <class R>
inline BlockMask ScanBlock128(const char* p, const LeadRanges& leads, std::uint64_t carry) {
  RunMasks m;
  for (int h = 0; h < 4; ++h) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    __m128i special = _mm_or_si128(ends, Delimiters128<R>(v));
    if constexpr (R::kEscapes) special = _mm_or_si128(special, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    const int shift = 16 * h;
    m.special |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(special))} << shift;
    m.lineEnds |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(ends))} << shift;
    if (leads.paired && _mm_movemask_epi8(v) != 0) {
      const __m128i t0 = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(leads.low[0])));
      const __m128i t1 = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(leads.low[1])));
      const __m128i in0 = _mm_cmpeq_epi8(_mm_min_epu8(t0, _mm_set1_epi8(static_cast<char>(leads.span[0]))), t0);
      const __m128i in1 = _mm_cmpeq_epi8(_mm_min_epu8(t1, _mm_set1_epi8(static_cast<char>(leads.span[1]))), t1);
      m.leads |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(in0, in1)))} << shift;
    }
  }
  return DropTrailing(m, leads.paired, carry);
}
#endif

// Any `n` bytes (at most 64).
template <class R>
BlockMask ScanBlockScalar(const char* p, std::ptrdiff_t n, const LeadRanges& leads, std::uint64_t carry) {
  RunMasks m;
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    const auto c = static_cast<std::uint8_t>(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (R::IsSpecial(c)) m.special |= bit;
    if (c == '\r' || c == '\n') m.lineEnds |= bit;
    if (leads.paired && leads.Contains(c)) m.leads |= bit;
  }
  return DropTrailing(m, leads.paired, carry);
}

}  // namespace detail

// The special bytes of run `R` that act among the 64 bytes at `p`, which must all be
// readable, the first of them trailing when `carry` is set.
template <class R>
inline BlockMask ScanBlock(const char* p, const LeadRanges& leads, std::uint64_t carry) {
#if defined(VIRELLE_SCAN_X86)
  if (gVectorLevel == VECTOR_AVX2) return detail::ScanBlock256<R>(p, leads, carry);
  return detail::ScanBlock128<R>(p, leads, carry);
#else
  return detail::ScanBlockScalar<R>(p, 64, leads, carry);
#endif
}



}  // namespace virelle::script_scan
