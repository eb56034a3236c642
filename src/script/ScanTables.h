#pragma once
// Byte tables and the block-wise search the tokenizer reads its runs with.
//
// A run (a text, a name, a value) is a stretch of bytes up to one of its delimiters.
// Within it only a few ASCII bytes matter: the delimiters, CR (dropped), LF (counted)
// and, where escapes apply, the backslash. CSpecialCursor finds them sixteen bytes
// at a time; whether such a byte really acts, or is the trailing byte of a multibyte
// character, is decided afterwards by CCharWalk.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/Charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace virelle::script_scan {

// What a byte does inside a run.
enum : std::uint8_t { BYTE_PLAIN, BYTE_DELIMITER, BYTE_CR, BYTE_LF, BYTE_ESCAPE };

using ByteTable = std::array<std::uint8_t, 256>;

// A run's byte table: `Delimiters` end it, backslash escapes when `Escapes`.
template <bool Escapes, char... Delimiters>
struct Run {
  static constexpr ByteTable MakeTable() {
    ByteTable t{};
    t['\r'] = BYTE_CR;
    t['\n'] = BYTE_LF;
    if (Escapes) t['\\'] = BYTE_ESCAPE;
    ((t[static_cast<std::uint8_t>(Delimiters)] = BYTE_DELIMITER), ...);
    return t;
  }
  static constexpr ByteTable kTable = MakeTable();

  // Bit i set when p[i] of the sixteen bytes at `p` is special.
  static std::uint32_t Match(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    __m128i m = _mm_or_si128(eq('\r'), eq('\n'));
    ((m = _mm_or_si128(m, eq(Delimiters))), ...);
    if constexpr (Escapes) m = _mm_or_si128(m, eq('\\'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
#else
    std::uint32_t m = 0;
    for (int i = 0; i < 16; ++i) {
      if (kTable[static_cast<std::uint8_t>(p[i])] != BYTE_PLAIN) m |= 1u << i;
    }
    return m;
#endif
  }
};

// The special bytes of run `R` from a position on, sixteen at a time as a bit mask
// that is walked bit by bit, so a byte that turns out not to act (the trailing byte
// of a multibyte character) costs no new search.
template <class R>
class CSpecialCursor {
 public:
  CSpecialCursor(const char* p, const char* end) : end_(end) { Load(p); }

  // The first special byte at or after `p`, or the end. `p` never goes back.
  const char* Next(const char* p) {
    if (p - base_ >= kWidth) Load(p);
    else mask_ &= ~0u << (p - base_);
    while (mask_ == 0) {
      if (end_ - base_ <= kWidth) return end_;
      Load(base_ + kWidth);
    }
    return base_ + std::countr_zero(mask_);
  }

 private:
  static constexpr std::ptrdiff_t kWidth = 16;

  void Load(const char* p) {
    base_ = p;
    if (end_ - p >= kWidth) {
      mask_ = R::Match(p);
      return;
    }
    mask_ = 0;
    for (std::ptrdiff_t i = 0; i < end_ - p; ++i) {
      if (R::kTable[static_cast<std::uint8_t>(p[i])] != BYTE_PLAIN) mask_ |= 1u << i;
    }
  }

  const char* base_ = nullptr;
  const char* end_;
  std::uint32_t mask_ = 0;
};

// Character boundaries of one character set over a text. A character is a lead byte
// and up to its further bytes, cut short by the end of the text, a CR or a LF (a
// broken character keeps line ends intact).
class CCharWalk {
 public:
  CCharWalk(int charset, const char* end);

  // A lead byte begins a text at a token start (a UTF-8 continuation byte counts as
  // a lead with no further bytes).
  bool IsLead(std::uint8_t byte) const { return lead_[byte] != 0; }

  // Length of the character at `p` (< end).
  std::size_t Length(const char* p) const {
    const std::size_t further = further_[static_cast<std::uint8_t>(*p)];
    if (further == 0) return 1;
    std::size_t n = 1;
    while (n <= further && p + n < end_ && p[n] != '\r' && p[n] != '\n') ++n;
    return n;
  }

  // `q` (an ASCII byte) lies after the character boundary `b` with no CR or LF in
  // [b, q). Returns `q` when a character begins there, otherwise the end of the
  // multibyte character that covers it.
  const char* Settle(const char* b, const char* q) const {
    if (kind_ == KIND_SINGLE || *q == '\r' || *q == '\n') return q;
    if (kind_ == KIND_PAIRS) {
      // Every lead takes exactly one more byte. The byte after a non-lead always
      // begins a character, so leads from there on pair up: an odd number of them
      // right before `q` means the last one takes `q`.
      const char* r = q;
      while (r > b && further_[static_cast<std::uint8_t>(r[-1])] != 0) --r;
      return ((q - r) & 1) != 0 ? q + 1 : q;
    }
    // Variable lengths: no character reaching `q` from the last few bytes means `q`
    // begins one (always so in well-formed text); otherwise walk from `b`.
    bool reached = false;
    for (std::ptrdiff_t d = 1; d <= kMaxFurther && q - d >= b; ++d) {
      if (further_[static_cast<std::uint8_t>(q[-d])] >= d) reached = true;
    }
    if (!reached) return q;
    const char* w = b;
    while (w < q) w += Length(w);
    return w;
  }

 private:
  enum EKind { KIND_SINGLE, KIND_PAIRS, KIND_VARIABLE };
  static constexpr std::ptrdiff_t kMaxFurther = 7;

  const ByteTable& further_;
  const ByteTable& lead_;
  const char* end_;
  EKind kind_;
};

}  // namespace virelle::script_scan
