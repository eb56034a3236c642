#pragma once
// Mapping tables between UTF-16 and code page 932 / EUC-JP (generated source in
// CodePageTables.cpp).
#include <cstddef>
#include <cstdint>

namespace virelle::codepage {

struct CodePair {
  std::uint16_t unicode;
  std::uint32_t code;
};

constexpr int kSjisTrailCount = 0xFD - 0x40;  // trail bytes 0x40 to 0xFC
constexpr int kSjisLeadCount = 60;            // 0x81-0x9F and 0xE0-0xFC
constexpr int kJisCells = 94;                 // 0xA1 to 0xFE

extern const std::uint16_t kSjisToUnicode[kSjisLeadCount * kSjisTrailCount];
extern const std::uint16_t kJis0208ToUnicode[kJisCells * kJisCells];
extern const std::uint16_t kJis0212ToUnicode[kJisCells * kJisCells];
extern const CodePair kUnicodeToSjis[];
extern const std::size_t kUnicodeToSjisCount;
extern const CodePair kUnicodeToEuc[];
extern const std::size_t kUnicodeToEucCount;

}  // namespace virelle::codepage
