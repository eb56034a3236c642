#pragma once
// Character-set kinds and the multibyte lead-byte test shared by every scanner
// (INI reader, script tokenizer, text layout, lower-casing). A scanner that sees a
// lead byte copies or skips the whole character, so that a trailing byte equal to
// '[', '\\', '=' or a blank is never taken for syntax.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace virelle {

enum ECharset : int {
  CHARSET_SJIS = 0,
  CHARSET_EUCJP = 1,
  CHARSET_UTF8 = 2,
};

// True when `byte` begins a multibyte character of `kind`; `further` receives the
// number of bytes that follow it in the same character. A UTF-8 continuation byte
// (0x80 to 0xBF) counts as a lead with 0 further bytes. Unknown kinds have no leads.
constexpr bool IsLeadByte(std::uint8_t byte, int kind, int& further) {
  switch (kind) {
    case CHARSET_SJIS:
      if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) { further = 1; return true; }
      break;
    case CHARSET_EUCJP:
      if ((byte >= 0xA1 && byte <= 0xF4) || byte == 0x8E) { further = 1; return true; }
      break;
    case CHARSET_UTF8:
      if (byte & 0x80) {
        int ones = 0;
        for (std::uint8_t b = byte; b & 0x80; b = static_cast<std::uint8_t>(b << 1)) ++ones;
        further = ones - 1;
        return true;
      }
      break;
    default:
      break;
  }
  further = 0;
  return false;
}

// Length in bytes of the character that starts at `byte` (1 for a single byte).
constexpr int CharLength(std::uint8_t byte, int kind) {
  int further = 0;
  return IsLeadByte(byte, kind, further) ? 1 + further : 1;
}

// Length of the character at `pos`, clamped so it never reaches past the end of `text`.
inline std::size_t CharLengthAt(std::string_view text, std::size_t pos, int kind) {
  std::size_t n = static_cast<std::size_t>(CharLength(static_cast<std::uint8_t>(text[pos]), kind));
  return pos + n > text.size() ? text.size() - pos : n;
}

// Lower-cases ASCII A to Z, copying multibyte characters of `kind` whole.
std::string LowerAscii(std::string_view text, int kind = CHARSET_SJIS);

// The kind selected by a "CHARSET" value: UTF-8 when it lower-cases to "utf-8",
// Shift_JIS for anything else.
int CharsetFromName(std::string_view name);

}  // namespace virelle
