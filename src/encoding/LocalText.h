#pragma once
// The engine's own messages are kept once, as UTF-8 literals; scripts and the log
// see them in the game's character set.
#include <string>
#include <string_view>

namespace virelle {

// `utf8` converted to character-set kind `charset` (0 Shift_JIS, 2 UTF-8).
std::string LocalText(std::string_view utf8, int charset);

// Text of character-set kind `charset` converted to UTF-8 (for terminals and tools).
std::string ToTerminalText(std::string_view text, int charset);

}  // namespace virelle
