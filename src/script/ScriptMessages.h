#pragma once
// The script front-end's messages, kept once as UTF-8. They reach blocks and the log
// through LocalText(message, charset), in the game's character set.
#include <string_view>

namespace virelle::script_messages {

// Any syntax error of the tokenizer.
inline constexpr std::string_view kInvalidTag = "不正なタグです。";

// "[ERROR] タグ <tag> の必須パラメータ <attribute> が見つかりません。このタグは無視されます。"
inline constexpr std::string_view kMissingRequiredHead = "[ERROR] タグ ";
inline constexpr std::string_view kMissingRequiredMiddle = " の必須パラメータ ";
inline constexpr std::string_view kMissingRequiredTail = " が見つかりません。このタグは無視されます。";

inline constexpr std::string_view kScpSupportBadMode = "[ERROR] &scpsupport modeパラメータが不正です。";
inline constexpr std::string_view kUnknownPreprocessor = "[ERROR] 未知のプリプロセッサが見つかりました。無視されます。";
inline constexpr std::string_view kLineTagWithoutSettings =
    "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
inline constexpr std::string_view kLineTagSettingMissing =
    "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";

}  // namespace virelle::script_messages
