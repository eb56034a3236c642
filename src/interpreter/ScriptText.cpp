/*
 * Attribute text helpers: ParseDecimal passes straight through to DecimalPrefix, and SplitComma
 * cuts text at each comma.
 */
#include "interpreter/ScriptText.h"

#include "system/CIni.h"

#include <climits>
#include <cstdint>

namespace virelle {

int ParseDecimal(std::string_view text) { return DecimalPrefix(text); }

std::vector<std::string> SplitComma(std::string_view text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // An npos length takes the rest of the text. Empty items are kept, so "a,,b," gives "a", "",
    // "b" and "".
    items.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace virelle
