/*
 * Builds each character set's byte tables at compile time: how many further bytes follow each
 * lead, which bytes are leads, and what each byte begins at a token start. It also sorts the set
 * into single-byte, paired-lead or variable. Paired leads are kept as at most two ranges of byte
 * values for the block scanner. CCharWalk picks its tables by charset and uses the single-byte
 * ones for any unknown value. The vector level is found once, and SetVectorLevel can only lower
 * gVectorLevel below it.
 */
#include "script/ScanTables.h"

namespace virelle::script_scan {
namespace {

struct CharsetTables {
  ByteTable further{};  // bytes after each lead byte
  ByteTable lead{};     // 1 for the lead bytes
  ByteTable start{};    // what a byte at a token start begins (START_*)
  int kind = 0;         // in the order of CCharWalk::EKind: single, pairs, variable
  LeadRanges ranges;
  // True when the cursor needs no Settle: there are no leads, or paired leads fit in two ranges.
  bool settled = false;
};

// The tables of a character set and what the walk needs to know of its leads,
// worked out once at compile time.
constexpr CharsetTables MakeTables(int charset) {
  CharsetTables t;
  bool anyLead = false;
  bool pairs = true;
  for (int c = 0; c < 256; ++c) {
    int further = 0;
    if (IsLeadByte(static_cast<std::uint8_t>(c), charset, further)) {
      t.lead[static_cast<std::size_t>(c)] = 1;
      t.further[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(further);
      anyLead = true;
      // One lead that takes other than one further byte makes the whole set variable.
      if (further != 1) pairs = false;
    }
  }
  for (int c = 0; c < 256; ++c) {
    std::uint8_t action = START_OTHER;
    // The lead test comes first, so a lead byte begins a text even where it would otherwise be a
    // mark.
    if (t.lead[static_cast<std::size_t>(c)] != 0) action = START_TEXT;
    else if (c == ' ' || c == '\t' || c == '\r') action = START_BLANK;
    else if (c == '\n') action = START_LINE_FEED;
    else if (c == '\\') action = START_ESCAPE;
    else if (c == '@') action = START_AT;
    else if (c == ';') action = START_COMMENT;
    else if (c == '/') action = START_SLASH;
    else if (c == '*') action = START_LABEL;
    else if (c == '[') action = START_TAG;
    t.start[static_cast<std::size_t>(c)] = action;
  }
  constexpr int kSingle = 0, kPairs = 1, kVariable = 2;
  t.kind = !anyLead ? kSingle : pairs ? kPairs : kVariable;
  t.settled = t.kind == kSingle;
  if (t.kind != kPairs) return t;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    // Only the first lead of each stretch opens a range; leads 0x81 to 0x9F would give low 0x81
    // and span 0x1E.
    if (t.lead[static_cast<std::size_t>(c)] == 0 || (c > 0 && t.lead[static_cast<std::size_t>(c - 1)] != 0)) continue;
    int last = c;
    while (last < 255 && t.lead[static_cast<std::size_t>(last + 1)] != 0) ++last;
    if (count < 2) {
      t.ranges.low[count] = static_cast<std::uint8_t>(c);
      t.ranges.span[count] = static_cast<std::uint8_t>(last - c);
    }
    ++count;
  }
  // LeadRanges holds only two ranges, so `paired` and `settled` stay false and every byte found
  // goes through Settle.
  if (count > 2) return t;
  if (count == 1) {
    // A single range is stored twice so that Contains can test both slots without a count.
    t.ranges.low[1] = t.ranges.low[0];
    t.ranges.span[1] = t.ranges.span[0];
  }
  t.ranges.paired = true;
  t.settled = true;
  return t;
}

constexpr CharsetTables kSjis = MakeTables(CHARSET_SJIS);
constexpr CharsetTables kEucJp = MakeTables(CHARSET_EUCJP);
constexpr CharsetTables kUtf8 = MakeTables(CHARSET_UTF8);
// -1 matches no set, so no byte is a lead.
constexpr CharsetTables kSingleByte = MakeTables(-1);

const CharsetTables& TablesOf(int charset) {
  switch (charset) {
    case CHARSET_SJIS: return kSjis;
    case CHARSET_EUCJP: return kEucJp;
    case CHARSET_UTF8: return kUtf8;
    default: return kSingleByte;
  }
}

int DetectVectorLevel() {
#if defined(VIRELLE_SCAN_X86)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VECTOR_AVX2;
#endif
  return VECTOR_BASE;
}

const int kMachineLevel = DetectVectorLevel();

}  // namespace

CCharWalk::CCharWalk(int charset, const char* end) : CCharWalk(TablesOf(charset), end) {}

int gVectorLevel = kMachineLevel;

// Clamped to what the machine has, so asking for AVX2 without it leaves VECTOR_BASE.
void SetVectorLevel(int level) { gVectorLevel = level < kMachineLevel ? level : kMachineLevel; }

}  // namespace virelle::script_scan
