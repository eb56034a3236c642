#pragma once
// Small text helpers shared by the tag handlers.
#include <string>
#include <string_view>
#include <vector>

namespace virelle {

// The decimal prefix conversion of numeric attributes: leading blanks and an
// optional sign, then digits; anything else (or nothing) gives 0. Saturates at
// the 32-bit limits.
int ParseDecimal(std::string_view text);

// Splits at every ',' (no escapes); an empty text gives no items.
std::vector<std::string> SplitComma(std::string_view text);


}  // namespace virelle
