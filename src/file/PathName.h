#pragma once
// Names inside the engine use the backslash separator. Requests may use either
// separator; they are normalised before any lookup.
#include <string>
#include <string_view>

namespace virelle {

// Replaces every "/" by "\\", walking `name` character by character in character
// set `charset` so that a byte inside a multibyte character is never taken for "/".
std::string NormalisePath(std::string_view name, int charset);

// The game's character set for file names ("ini.Charset"; Shift_JIS until it is set).
int GetPathCharset();

}  // namespace virelle
