#pragma once
// Editing a typed string kept in the game's character set: appending what the
// player typed (UTF-8) and removing the last whole character.
#include <cstddef>
#include <string>
#include <string_view>

namespace virelle {

// Appends each character of `utf8` that `charset` can hold (control characters
// and characters without a code in the set are left out) while `text` stays
// within `maxBytes`. Returns whether anything was appended.
bool AppendTyped(std::string& text, std::string_view utf8, int charset, std::size_t maxBytes);

// Removes the last character, all its bytes; false when `text` is empty.
bool RemoveLastChar(std::string& text, int charset);

}  // namespace virelle
