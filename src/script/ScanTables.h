#pragma once
// Byte tables and the block-wise search the tokenizer reads its runs with.
//
// A run (a text, a name, a value) is a stretch of bytes up to one of its delimiters.
// Within it only a few ASCII bytes matter: the delimiters, CR (dropped), LF (counted)
// and, where escapes apply, the backslash. FindSpecial finds the next of them sixteen
// bytes at a time; whether that byte really acts, or is the trailing byte of a
// multibyte character, is decided afterwards by CCharWalk.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "system/Charset.h"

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

  using Block = unsigned char __attribute__((vector_size(16)));
  static Block Match(Block v) {
    auto m = (v == '\r') | (v == '\n') | ((v == static_cast<unsigned char>(Delimiters)) | ...);
    if constexpr (Escapes) m |= (v == '\\');
    return reinterpret_cast<Block>(m);
  }
};

// First byte in [p, end) that is not BYTE_PLAIN for `R`, or `end`.
template <class R>
inline const char* FindSpecial(const char* p, const char* end) {
  using Block = typename R::Block;
  while (end - p >= 16) {
    Block v;
    std::memcpy(&v, p, sizeof v);
    const Block m = R::Match(v);
    std::uint64_t half[2];
    std::memcpy(half, &m, sizeof half);
    for (int h = 0; h < 2; ++h) {
      if (half[h] == 0) continue;
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(half[h]) : std::countl_zero(half[h]);
      return p + h * 8 + bit / 8;
    }
    p += 16;
  }
  while (p < end && R::kTable[static_cast<std::uint8_t>(*p)] == BYTE_PLAIN) ++p;
  return p;
}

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
