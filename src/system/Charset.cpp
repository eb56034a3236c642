/*
 * Lower-cases ASCII while copying multibyte characters whole, and maps a charset name to its kind
 * with that case-insensitive comparison.
 */
#include "system/Charset.h"

namespace virelle {

std::string LowerAscii(std::string_view text, int kind) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharLengthAt(text, i, kind);
    if (n == 1) {
      char c = text[i];
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

int CharsetFromName(std::string_view name) {
  // "UTF-8" and "Utf-8" select UTF-8, while "utf8" falls back to Shift_JIS.
  return LowerAscii(name, CHARSET_SJIS) == "utf-8" ? CHARSET_UTF8 : CHARSET_SJIS;
}

}  // namespace virelle
