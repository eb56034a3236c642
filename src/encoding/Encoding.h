#pragma once
// Conversions between Shift_JIS (code page 932), EUC-JP, 7-bit JIS (ISO-2022-JP with
// half-width katakana), UTF-8 and UTF-16. Every function takes a whole text and keeps
// no state between calls.
//   - a character without an equivalent in the target becomes "?"; converting UTF-16
//     to Shift_JIS drops unmapped private-use characters (U+E000 to U+F8FF) instead
//   - a Shift_JIS lead byte whose next byte is not a trail byte (0x40 to 0xFC except
//     0x7F) becomes "?" and only the lead byte is consumed
//   - an incomplete multibyte character at the end of the input is dropped
//   - JIS output starts and ends in ASCII and writes an escape only on a change of set
#include <string>
#include <string_view>

namespace virelle {

std::string SjisToEuc(std::string_view sjis);
std::string SjisToJis(std::string_view sjis);
std::string SjisToUtf8(std::string_view sjis);
std::string EucToSjis(std::string_view euc);
std::string EucToJis(std::string_view euc);
std::string EucToUtf8(std::string_view euc);
std::string JisToSjis(std::string_view jis);
std::string JisToEuc(std::string_view jis);
std::string JisToUtf8(std::string_view jis);
std::string Utf8ToSjis(std::string_view utf8);
std::string Utf8ToEuc(std::string_view utf8);
std::string Utf8ToJis(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// The steps the conversions through UTF-16 are made of.
std::u16string SjisToUtf16(std::string_view sjis);
std::u16string EucToUtf16(std::string_view euc);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToSjis(std::u16string_view utf16);
std::string Utf16ToEuc(std::u16string_view utf16);

// Script names of the encodings: "sjis", "euc", "jis", "utf8".
enum EEncoding : int { ENCODING_UNKNOWN = -1, ENCODING_SJIS, ENCODING_EUC, ENCODING_JIS, ENCODING_UTF8 };
EEncoding EncodingFromName(std::string_view name);
// The conversion between two different known encodings; `text` unchanged otherwise.
std::string ConvertEncoding(std::string_view text, EEncoding from, EEncoding to);

}  // namespace virelle
