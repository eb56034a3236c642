#pragma once
// The application shell's own texts, kept once as UTF-8.
#include <string_view>

namespace virelle::msg {

inline constexpr std::string_view kStartupErrorCaption = "起動エラー";
inline constexpr std::string_view kStartupError =
    "ウィンドウの生成に失敗したか、起動スクリプトの読み込みに失敗したため、エンジンを起動できません。";
inline constexpr std::string_view kDesktopTooSmall = "デスクトップ解像度が不足しているため起動できません。";

}  // namespace virelle::msg
