#pragma once
// The interpreter's own script-facing messages, kept once as UTF-8 and converted
// to the game's character set with LocalText when they are logged or shown.

namespace virelle::messages {

// "%s(%d): [%s file=\"%s\" label=\"%s\"]" precedes it.
inline constexpr const char* kPlaceNotFound = "指定された場所は見つかりません。";
// "%s(%d): [%s]" precedes it.
inline constexpr const char* kUnknownTag = "未知のタグ、または未定義のマクロです。";
inline constexpr const char* kInvalidParameter = "パラメータが不正です。";
inline constexpr const char* kBlockTooLong = "このシナリオブロックは単体で一行に収まらないため無視されます。";
inline constexpr const char* kLayerOverflow = "メッセージレイヤーがあふれました。";
inline constexpr const char* kRoleRequired = "roleパラメータが必要です。";
// "%s(%d): [%s]" precedes it: a call made while too many calls are active fails.
inline constexpr const char* kCallTooDeep = "呼び出しの入れ子が深すぎます。";
inline constexpr const char* kDebugCaption = "デバッグ";
inline constexpr const char* kDebugReloaded =
    "読み込み済みのスクリプトを全て破棄し、\n現在のスクリプトを再読み込みしました。\n"
    "スクリプトを編集した場合は、\n実行位置がずれることによって、\n異常な動作になることがあります。";

}  // namespace virelle::messages
