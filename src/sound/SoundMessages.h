#pragma once
// The sound tags' log messages (UTF-8; converted to the game's character set when
// logged). The "%s(%d): " prefix is added by the log, "[tag file=\"...\"] " by the handler.
#include <string_view>

namespace virelle::messages {

inline constexpr std::string_view kSoundFileFailed = "指定されたファイルは見つからないか、非対応形式です。";

}  // namespace virelle::messages
