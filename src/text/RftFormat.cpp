/*
 * Maps rft versions to and from their 4-byte tags and gives each version's code ranges. Index
 * entries are numbered through the ranges in order, and each is 8 bytes long after the tag.
 */
#include "text/RftFormat.h"

#include <array>

namespace virelle {
namespace {
// The rft0 table starts one code later than rft1's, so it has one entry fewer.
constexpr std::array<RftRange, 5> kRft0 = {{{33, 126}, {161, 223}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
constexpr std::array<RftRange, 5> kRft1 = {{{33, 126}, {161, 223}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
// The rft3 tables begin with the single code 0, whose entry holds the header.
constexpr std::array<RftRange, 6> kRft3 = {
    {{0, 0}, {33, 126}, {161, 223}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}}};
constexpr std::array<RftRange, 4> kRft3Utf8 = {{{0, 0}, {33, 126}, {128, 0xD7FF}, {0xE000, 0xFFFF}}};
}  // namespace

int RftVersionFromTag(std::string_view tag) {
  if (tag == "rft0") return RFT0;
  if (tag == "rft1") return RFT1;
  if (tag == "rft2") return RFT2;
  if (tag == "rft3") return RFT3;
  return RFT_UNKNOWN;
}

const char* RftTag(int version) {
  switch (version) {
    case RFT0: return "rft0";
    case RFT1: return "rft1";
    case RFT2: return "rft2";
    case RFT3: return "rft3";
    default: return "";
  }
}

std::span<const RftRange> RftRanges(int version, bool utf8) {
  switch (version) {
    case RFT0: return kRft0;
    case RFT1:
    case RFT2: return kRft1;
    // rft2 shares rft1's ranges.
    case RFT3: return utf8 ? std::span<const RftRange>(kRft3Utf8) : std::span<const RftRange>(kRft3);
    default: return {};
  }
}

std::int64_t RftEntryPosition(int version, bool utf8, std::uint32_t code) {
  std::int64_t before = 0;
  for (const RftRange& r : RftRanges(version, utf8)) {
    // For example, rft1 code 161 comes after the 94 codes of 33 to 126, so its entry sits at 4 + 8
    // * 94 = 756.
    if (code >= r.first && code <= r.last) return 4 + 8 * (before + (code - r.first));
    before += r.last - r.first + 1;
  }
  return -1;
}

std::uint32_t RftEntryCount(int version, bool utf8) {
  std::uint32_t n = 0;
  for (const RftRange& r : RftRanges(version, utf8)) n += r.last - r.first + 1;
  return n;
}

}  // namespace virelle
