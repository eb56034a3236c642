#pragma once
// The network tags' own texts (UTF-8; converted to the game's character set
// when they reach the log or a script variable).
#include <string_view>

namespace virelle::messages {

// Results of "httpget" and "httppost" put into "varname_data" with "(step,error)".
inline constexpr std::string_view kHttpBadUrl = "ドメインが見つからないか、不正なURLです";
inline constexpr std::string_view kHttpSendFailed = "サーバとの通信に失敗しました";
inline constexpr std::string_view kHttpReceiveFailed = "サーバからの受信に失敗しました";
// "httppost" form problems, "%s" the attribute names.
inline constexpr std::string_view kPostFileMissing = "httppostタグ %sパラメータで指定されたファイルが見つかりません。";
inline constexpr std::string_view kPostPairMissing =
    "httppostタグ %sパラメータに対応する %sパラメータまたは %sパラメータがありません。";
// Results of "unison".
inline constexpr std::string_view kUnisonConnect = "サーバへの接続に失敗しました";
inline constexpr std::string_view kUnisonTraffic = "サーバとの通信中に問題が発生しました";
inline constexpr std::string_view kUnisonBadInfo = "情報取得中にサーバが不正な応答を返しました";
inline constexpr std::string_view kUnisonOpenFailed = "指定されたファイルが開けません";
inline constexpr std::string_view kUnisonBadUpload = "アップロード中にサーバが不正な応答を返しました";

}  // namespace virelle::messages
