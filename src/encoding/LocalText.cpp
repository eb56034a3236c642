#include "encoding/LocalText.h"

#include <iconv.h>

#include "system/Charset.h"

namespace virelle {
namespace {
// Interim conversion through the C library until the engine's own code page tables land.
std::string Iconv(std::string_view in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
      if (dstLeft < 1) break;
      *dst++ = '?';
      --dstLeft;
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}
}  // namespace

std::string LocalText(std::string_view utf8, int charset) {
  if (charset == CHARSET_UTF8) return std::string(utf8);
  return Iconv(utf8, charset == CHARSET_EUCJP ? "EUC-JP" : "CP932", "UTF-8");
}

std::string ToTerminalText(std::string_view text, int charset) {
  if (charset == CHARSET_UTF8) return std::string(text);
  return Iconv(text, "UTF-8", charset == CHARSET_EUCJP ? "EUC-JP" : "CP932");
}

}  // namespace virelle
