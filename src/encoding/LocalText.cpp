/*
 * Converts engine text between UTF-8 and the game's character set; Shift_JIS and EUC-JP use the
 * Encoding functions, and any other charset kind passes through unchanged.
 */
#include "encoding/LocalText.h"

#include "encoding/Encoding.h"
#include "system/Charset.h"

namespace virelle {

std::string LocalText(std::string_view utf8, int charset) {
  if (charset == CHARSET_SJIS) return Utf8ToSjis(utf8);
  if (charset == CHARSET_EUCJP) return Utf8ToEuc(utf8);
  return std::string(utf8);
}

std::string ToTerminalText(std::string_view text, int charset) {
  if (charset == CHARSET_SJIS) return SjisToUtf8(text);
  if (charset == CHARSET_EUCJP) return EucToUtf8(text);
  return std::string(text);
}

}  // namespace virelle
