#pragma once
// The variable subsystem's script log messages, kept once as UTF-8; they are
// converted to the game's character set when written.

namespace virelle::messages {

inline constexpr char kSubstrTooLong[] =
    "%s(%d): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";
inline constexpr char kConvertEncodingMissing[] =
    "%s(%d): [var system=\"convert_encoding\"] 変換元文字コード(from)または変換先文字コード(to)の指定がありません。";
inline constexpr char kConvertEncodingUnknownTo[] =
    "%s(%d): [var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。";
inline constexpr char kConvertEncodingUnknownFrom[] =
    "%s(%d): [var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。";

}  // namespace virelle::messages
