#pragma once
// The pre-rendered font file (.rft): a version tag, an index of (offset, length)
// pairs, one per code of the version's code ranges, then the glyph images and,
// in "rft3", the INI header stored as the entry of code 0.
#include <cstdint>
#include <span>
#include <string_view>

namespace virelle {

enum ERftVersion : int {
  RFT_UNKNOWN = -1,
  RFT0 = 0,
  RFT1 = 1,
  RFT2 = 2,
  RFT3 = 3,
};

struct RftRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The version a 4-byte tag names; RFT_UNKNOWN for anything else.
int RftVersionFromTag(std::string_view tag);
const char* RftTag(int version);
// The code ranges of a version ("rft3" depends on whether its header says UTF-8).
std::span<const RftRange> RftRanges(int version, bool utf8);
// The position of code's index entry in the file; -1 when the code has no entry.
std::int64_t RftEntryPosition(int version, bool utf8, std::uint32_t code);
// Number of index entries of a version.
std::uint32_t RftEntryCount(int version, bool utf8);

}  // namespace virelle
