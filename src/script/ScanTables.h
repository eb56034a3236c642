#pragma once
// Byte tables and the block-wise search the tokenizer reads its runs with.
//
// A run (a text, a name, a value) is a stretch of bytes up to one of its delimiters.
// Within it only a few ASCII bytes matter: the delimiters, CR (dropped), LF (counted)
// and, where escapes apply, the backslash. CSpecialCursor finds them 64 bytes at a
// time and, in character sets whose leads always take one more byte, drops the ones
// that are trailing bytes of a multibyte character; in other sets CCharWalk settles
// each byte found. FirstStop and CTagWindow serve the short runs of tags, and
// PlainTagMasks whole tags written the plain way.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "script/ScanVectors.h"
#include "system/Charset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace virelle::script_scan {

// What a byte does inside a run.
enum : std::uint8_t { BYTE_PLAIN, BYTE_DELIMITER, BYTE_CR, BYTE_LF, BYTE_ESCAPE };
enum : std::uint8_t { QUICK_PLAIN, QUICK_DELIMITER, QUICK_OTHER };

using ByteTable = std::array<std::uint8_t, 256>;

// What a byte begins at a token start: a text (a lead byte), nothing (blanks), the
// next line, an escaped text, the inline tag "@", a line comment, a comment or
// something else, a label, a tag, or what an ordinary byte begins.
enum : std::uint8_t {
  START_TEXT, START_BLANK, START_LINE_FEED, START_ESCAPE, START_AT, START_COMMENT, START_SLASH, START_LABEL,
  START_TAG, START_OTHER
};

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

  // For a first look at a run: ASCII bytes that are plain (QUICK_PLAIN, never a
  // lead in any character set), delimiters, and everything else.
  static constexpr ByteTable MakeQuick() {
    ByteTable t{};
    for (int c = 0; c < 256; ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (c < 0x80 && kTable[i] == BYTE_PLAIN) t[i] = QUICK_PLAIN;
      else t[i] = kTable[i] == BYTE_DELIMITER ? QUICK_DELIMITER : QUICK_OTHER;
    }
    return t;
  }
  static constexpr ByteTable kQuick = MakeQuick();
  static constexpr bool kEndsAtLineFeed = kTable['\n'] == BYTE_DELIMITER;
  static constexpr char kDelimiters[] = {Delimiters...};
  static constexpr bool kEscapes = Escapes;
  static constexpr bool IsSpecial(std::uint8_t c) { return kTable[c] != BYTE_PLAIN; }

#if defined(__SSE2__)
  // Bit masks over the sixteen bytes at `p`: the special bytes and the CR and LF
  // among them.
  static void Match(__m128i v, std::uint32_t& special, std::uint32_t& lineEnds) {
    auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i ends = _mm_or_si128(eq('\r'), eq('\n'));
    __m128i m = ends;
    ((m = Delimiters == '\n' ? m : _mm_or_si128(m, eq(Delimiters))), ...);
    if constexpr (Escapes) m = _mm_or_si128(m, eq('\\'));
    special = static_cast<std::uint32_t>(_mm_movemask_epi8(m));
    lineEnds = static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
  }
#endif
};

// The special bytes of run `R` from a position on, 64 at a time as a bit mask that
// is walked bit by bit.
//
// With paired leads a byte is the trailing byte of a character exactly when the
// stretch of lead bytes right before it, counted from where the cursor started, has
// odd length; such bytes are dropped from the mask, except CR and LF, which always
// act. Each block carries that parity into the next. Without paired leads nothing is
// dropped. With paired leads or none at all every byte the cursor returns acts,
// provided each position handed to Next that lies beyond the current block is a
// character boundary (the count restarts there).
template <class R>
class CSpecialCursor {
 public:
  CSpecialCursor(const char* p, const char* end, const LeadRanges& leads) : end_(end), leads_(leads) { Load(p); }

  // The first special byte at or after `p`, or the end. `p` never goes back.
  const char* Next(const char* p) {
    if (p - base_ >= kWidth) {
      carry_ = 0;
      Load(p);
    } else {
      mask_ &= ~std::uint64_t{0} << (p - base_);
    }
    while (mask_ == 0) {
      if (end_ - base_ <= kWidth) return end_;
      Load(base_ + kWidth);
    }
    return base_ + std::countr_zero(mask_);
  }

 private:
  static constexpr std::ptrdiff_t kWidth = 64;

  void Load(const char* p) {
    base_ = p;
    const BlockMask b = end_ - p >= kWidth ? ScanBlock<R>(p, leads_, carry_)
                                           : detail::ScanBlockScalar<R>(p, end_ - p, leads_, carry_);
    mask_ = b.special;
    carry_ = b.carry;
  }

  const char* base_ = nullptr;
  const char* end_;
  const LeadRanges leads_;
  std::uint64_t mask_ = 0;
  std::uint64_t carry_ = 0;
};

// A first look at a run from `p`: the first byte among the next sixteen that is
// special for `R` or not ASCII, `end` when every byte up to `end` is neither, or null
// when the sixteen bytes hold none of them.
template <class R>
inline const char* FirstStop(const char* p, const char* end) {
#if defined(__SSE2__)
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    std::uint32_t special = 0;
    std::uint32_t lineEnds = 0;
    R::Match(v, special, lineEnds);
    const std::uint32_t stops = special | static_cast<std::uint32_t>(_mm_movemask_epi8(v));
    return stops != 0 ? p + std::countr_zero(stops) : nullptr;
  }
#endif
  const char* stop = end - p > 16 ? p + 16 : end;
  for (const char* q = p; q < stop; ++q) {
    if (R::kQuick[static_cast<std::uint8_t>(*q)] != QUICK_PLAIN) return q;
  }
  return stop == end ? end : nullptr;
}

// The bytes that may shape a tag, found sixteen at a time over a window of 64 bytes
// from `p` (which must all be readable): blanks and all other bytes up to ' ', '=',
// '"', '[', '\\', ']', and every byte that is not ASCII.
class CTagWindow {
 public:
  static constexpr int kSize = 64;
  // Byte classes, as TAG_* bit numbers.
  enum : std::uint8_t { TAG_BLANK, TAG_EQUALS, TAG_QUOTE, TAG_OPEN, TAG_CLOSE, TAG_OTHER, TAG_PLAIN };

  explicit CTagWindow(const char* p) : p_(p) {}

  static std::uint8_t Class(char c);

  // The first position at or after `from` of a byte that may shape a tag, or kSize.
  int Next(int from) {
    for (;;) {
      const std::uint64_t rest = from < kSize ? mask_ & (~std::uint64_t{0} << from) : 0;
      if (rest != 0) return std::countr_zero(rest);
      if (have_ == kSize) return kSize;
      Classify();
    }
  }

  // The end of a stretch read from `from` over bytes of the classes in `plain` up to
  // a byte of a class in `ends`: that byte's position, or -1 when another byte (or
  // the window's end) comes first.
  int End(int from, unsigned ends, unsigned plain) {
    for (;;) {
      const int at = Next(from);
      if (at == kSize) return -1;
      const unsigned bit = 1u << Class(p_[at]);
      if ((ends & bit) != 0) return at;
      if ((plain & bit) == 0) return -1;
      from = at + 1;
    }
  }

 private:
  void Classify() {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + have_));
    // Signed: below '!' are the blanks and control bytes, and every byte from 0x80.
    const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8('!'));
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8('['));
    const __m128i brackets = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(2)), t);  // [ \ ]
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
    const __m128i m = _mm_or_si128(_mm_or_si128(low, brackets), marks);
    mask_ |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(m))} << have_;
#else
    for (int i = 0; i < 16; ++i) {
      if (Class(p_[have_ + i]) != TAG_PLAIN) mask_ |= std::uint64_t{1} << (have_ + i);
    }
#endif
    have_ += 16;
  }

  const char* p_;
  std::uint64_t mask_ = 0;
  int have_ = 0;
};

constexpr std::array<std::uint8_t, 256> MakeTagClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t k = CTagWindow::TAG_PLAIN;
    if (c == ' ' || c == '\t') k = CTagWindow::TAG_BLANK;
    else if (c == '=') k = CTagWindow::TAG_EQUALS;
    else if (c == '"') k = CTagWindow::TAG_QUOTE;
    else if (c == '[') k = CTagWindow::TAG_OPEN;
    else if (c == ']') k = CTagWindow::TAG_CLOSE;
    else if (c < '!' || c >= 0x80 || c == '\\') k = CTagWindow::TAG_OTHER;
    t[static_cast<std::size_t>(c)] = k;
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kTagClasses = MakeTagClasses();

inline std::uint8_t CTagWindow::Class(char c) { return kTagClasses[static_cast<std::uint8_t>(c)]; }

// The bytes of the 64 at `p` (all readable) that shape a tag written in the plain
// way: spaces, '=', '"', ']', and `bad`: every other byte that may shape a tag
// ('[', the backslash, tabs and other control bytes, every byte beyond ASCII).
struct PlainTagMasks {
  std::uint64_t space = 0;
  std::uint64_t equals = 0;
  std::uint64_t quote = 0;
  std::uint64_t close = 0;
  std::uint64_t bad = 0;

  explicit PlainTagMasks(const char* p) {
#if defined(__SSE2__)
    for (int h = 0; h < 4; ++h) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * h));
      const int shift = 16 * h;
      auto eq = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
      auto bits = [shift](__m128i x) {
        return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(x))} << shift;
      };
      const __m128i blank = eq(' ');
      // Signed: below '!' are the blanks and control bytes, and every byte from 0x80.
      const __m128i low = _mm_andnot_si128(blank, _mm_cmplt_epi8(v, _mm_set1_epi8('!')));
      space |= bits(blank);
      equals |= bits(eq('='));
      quote |= bits(eq('"'));
      close |= bits(eq(']'));
      bad |= bits(_mm_or_si128(low, _mm_or_si128(eq('['), eq('\\'))));
    }
#else
    for (int i = 0; i < 64; ++i) {
      const auto c = static_cast<std::uint8_t>(p[i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == ' ') space |= bit;
      else if (c == '=') equals |= bit;
      else if (c == '"') quote |= bit;
      else if (c == ']') close |= bit;
      else if (c < '!' || c >= 0x80 || c == '[' || c == '\\') bad |= bit;
    }
#endif
  }
};

// Character boundaries of one character set over a text. A character is a lead byte
// and up to its further bytes, cut short by the end of the text, a CR or a LF (a
// broken character keeps line ends intact).
class CCharWalk {
 public:
  CCharWalk(int charset, const char* end);

  // The leads as ranges when the cursor can tell trailing bytes itself (paired
  // leads in at most two ranges, or no leads at all); otherwise `Settled` is false
  // and each byte the cursor finds goes through Settle.
  const LeadRanges& PairedLeads() const { return ranges_; }
  bool Settled() const { return settled_; }

  // What `byte` begins at a token start (START_*); a lead byte begins a text (a UTF-8
  // continuation byte counts as a lead with no further bytes).
  std::uint8_t StartAction(std::uint8_t byte) const { return start_[byte]; }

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

  template <class Tables>
  CCharWalk(const Tables& t, const char* end)
      : further_(t.further),
        start_(t.start),
        end_(end),
        kind_(static_cast<EKind>(t.kind)),
        ranges_(t.ranges),
        settled_(t.settled) {}

  const ByteTable& further_;
  const ByteTable& start_;
  const char* end_;
  EKind kind_;
  LeadRanges ranges_;
  bool settled_ = false;
};

}  // namespace virelle::script_scan
