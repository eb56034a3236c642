#pragma once
// The display tree's own log messages (UTF-8; converted to the game's character set
// when logged). The "%s(%d): " prefix with file and line is added by the log.
#include <string_view>

namespace virelle::messages {

inline constexpr std::string_view kFileNotFound = "指定されたファイルは見つからないか、非対応形式です。";
inline constexpr std::string_view kLayerNotFound = "指定されたレイヤーが見つかりません。";
inline constexpr std::string_view kNoSurface = "このレイヤーにはサーフェイスがありません。";
inline constexpr std::string_view kNotEditable =
    "このレイヤーはピクセル操作できません。lycタグで useclickablethreshold を 1 にしないとピクセル操作できません。";
inline constexpr std::string_view kRuleNotLoaded = "エクスターナルトランジション用のルール画像が読み込めません。";
inline constexpr std::string_view kRuleUnsuitable =
    "エクスターナルトランジション用のルール画像のサイズがスクリーンと一致していないか、"
    "またはフォーマットがグレースケールではありません。";

inline constexpr std::string_view kAnimationNotFound = "指定されたアニメーションが見つかりません。";
inline constexpr std::string_view kMovieNotFound = "指定されたファイルは見つかりません。";
inline constexpr std::string_view kMovieUnsupported = "指定されたファイルは非対応形式です。";
// A full-window movie that cannot be played; FFmpeg's reason follows.
inline constexpr std::string_view kMovieNotPlayable = "動画を再生できません: ";

}  // namespace virelle::messages
