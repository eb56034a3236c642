#pragma once
// Script-facing messages of the input and UI tags, kept as UTF-8 and converted to
// the game's character set when logged.

namespace virelle::messages {

// "%s(%d): [%s]" (file, line, tag name) precedes it.
inline constexpr const char* kSliderParameters = "パラメータが不足しているか、間違っています。";

}  // namespace virelle::messages
