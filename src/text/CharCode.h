#pragma once
// Character codes of message text: the code a character's bytes stand for, and
// the Unicode character a code names in each encoding.
#include <cstdint>
#include <string_view>

namespace virelle {

// Shift_JIS and EUC-JP: lead x 256 + trail for a double-byte character, else the
// byte. UTF-8: the first UTF-16 unit of the character. Other kinds: 0.
std::uint32_t DecodeCharCode(std::string_view bytes, int kind);

// The Unicode scalar of a code made by DecodeCharCode in encoding `kind`; 0 when
// the code stands for no character.
std::uint32_t CodeToUnicode(std::uint32_t code, int kind);

// Decodes the UTF-8 sequence at the start of `bytes`; 0 for a malformed one.
std::uint32_t DecodeUtf8(std::string_view bytes);

}  // namespace virelle
