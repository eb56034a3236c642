/*
 * Turns the bytes of one message character into a numeric code, and a code back into a Unicode
 * scalar. DecodeCharCode packs a Shift_JIS or EUC-JP double-byte character as lead×256+trail and
 * reduces UTF-8 to its first UTF-16 unit through DecodeUtf8. CodeToUnicode rebuilds the bytes of a
 * legacy code, converts them with ToTerminalText, and reads the UTF-8 result with DecodeUtf8
 * again.
 */
#include "text/CharCode.h"

#include <string>

#include "encoding/LocalText.h"
#include "system/Charset.h"

namespace virelle {

std::uint32_t DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return b0;
  int extra = 0;
  std::uint32_t cp = 0;
  // The lead byte's high bits give the count of continuation bytes; e.g. 0xE3 matches 1110xxxx, so
  // extra is 2 and cp starts as 0x03.
  if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; }
  else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; }
  else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; }
  else return 0;
  if (bytes.size() < static_cast<std::size_t>(extra) + 1) return 0;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return cp > 0x10FFFF ? 0 : cp;
}

std::uint32_t DecodeCharCode(std::string_view bytes, int kind) {
  if (bytes.empty()) return 0;
  switch (kind) {
    case CHARSET_SJIS:
    case CHARSET_EUCJP: {
      const auto lead = static_cast<std::uint8_t>(bytes[0]);
      int further = 0;
      if (IsLeadByte(lead, kind, further) && bytes.size() >= 2)
        return lead * 256u + static_cast<std::uint8_t>(bytes[1]);
      return lead;
    }
    case CHARSET_UTF8: {
      const std::uint32_t cp = DecodeUtf8(bytes);
      // Above the basic plane only the high surrogate is kept.
      if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);
      return cp;
    }
    default:
      return 0;
  }
}

std::uint32_t CodeToUnicode(std::uint32_t code, int kind) {
  if (kind == CHARSET_UTF8) return code;
  if (code < 0x80) return code;
  std::string bytes;
  if (code > 0xFF) {
    bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
  } else {
    // Single bytes 0xA1 to 0xDF are Shift_JIS half-width katakana, mapped in order from U+FF61.
    if (kind == CHARSET_SJIS && code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
    return 0;
  }
  const std::string utf8 = ToTerminalText(bytes, kind);
  // A '?' anywhere in the converted text counts as a failed conversion, so the code yields 0.
  if (utf8.empty() || utf8 == "?" || utf8.find('?') != std::string::npos) return 0;
  return DecodeUtf8(utf8);
}

}  // namespace virelle
