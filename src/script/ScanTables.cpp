#include "script/ScanTables.h"

namespace virelle::script_scan {
namespace {

struct CharsetTables {
  ByteTable further{};  // bytes after each lead byte
  ByteTable lead{};     // 1 for the lead bytes
};

constexpr CharsetTables MakeTables(int charset) {
  CharsetTables t;
  for (int c = 0; c < 256; ++c) {
    int further = 0;
    if (IsLeadByte(static_cast<std::uint8_t>(c), charset, further)) {
      t.lead[static_cast<std::size_t>(c)] = 1;
      t.further[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(further);
    }
  }
  return t;
}

constexpr CharsetTables kSjis = MakeTables(CHARSET_SJIS);
constexpr CharsetTables kEucJp = MakeTables(CHARSET_EUCJP);
constexpr CharsetTables kUtf8 = MakeTables(CHARSET_UTF8);
constexpr CharsetTables kSingleByte = MakeTables(-1);

const CharsetTables& TablesOf(int charset) {
  switch (charset) {
    case CHARSET_SJIS: return kSjis;
    case CHARSET_EUCJP: return kEucJp;
    case CHARSET_UTF8: return kUtf8;
    default: return kSingleByte;
  }
}

}  // namespace

CCharWalk::CCharWalk(int charset, const char* end)
    : further_(TablesOf(charset).further), lead_(TablesOf(charset).lead), end_(end) {
  bool anyLead = false;
  bool pairs = true;
  for (int c = 0; c < 256; ++c) {
    if (lead_[static_cast<std::size_t>(c)] == 0) continue;
    anyLead = true;
    if (further_[static_cast<std::size_t>(c)] != 1) pairs = false;
  }
  kind_ = !anyLead ? KIND_SINGLE : pairs ? KIND_PAIRS : KIND_VARIABLE;
  settled_ = kind_ == KIND_SINGLE;
  if (kind_ != KIND_PAIRS) return;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    if (lead_[static_cast<std::size_t>(c)] == 0 || (c > 0 && lead_[static_cast<std::size_t>(c - 1)] != 0)) continue;
    int last = c;
    while (last < 255 && lead_[static_cast<std::size_t>(last + 1)] != 0) ++last;
    if (count < 2) {
      ranges_.low[count] = static_cast<std::uint8_t>(c);
      ranges_.span[count] = static_cast<std::uint8_t>(last - c);
    }
    ++count;
  }
  if (count > 2) return;
  if (count == 1) {
    ranges_.low[1] = ranges_.low[0];
    ranges_.span[1] = ranges_.span[0];
  }
  ranges_.paired = true;
  settled_ = true;
}

}  // namespace virelle::script_scan
