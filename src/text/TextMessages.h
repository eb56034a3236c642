#pragma once
// The message tags' own log messages (UTF-8; converted to the game's character set
// when logged). The "%s(%d): " prefix with file and line is added by the log; the
// "[tag] " part is added by the handler.
#include <string_view>

namespace virelle::messages {

inline constexpr std::string_view kFontUnmatched = "対になるfontタグが見つかりません。";
inline constexpr std::string_view kRubyNested = "rubyタグは二重にできません。";
inline constexpr std::string_view kRubyUnmatched = "対になるrubyタグが見つかりません。";
// "メッセージレイヤーが %s に変更されました。" around the layer id.
inline constexpr std::string_view kLayerChangedHead = "メッセージレイヤーが ";
inline constexpr std::string_view kLayerChangedTail = " に変更されました。";
// "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは %s です。" around the id.
inline constexpr std::string_view kChgmsgUnmatchedHead = "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは ";
inline constexpr std::string_view kChgmsgUnmatchedTail = " です。";

}  // namespace virelle::messages
