/*
 * Converts path requests to the backslash form and reads the character set for file names from the
 * game settings.
 */
#include "file/PathName.h"

#include "system/CDynamicVariables.h"
#include "system/Charset.h"

namespace virelle {

std::string NormalisePath(std::string_view name, int charset) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size();) {
    std::size_t n = CharLengthAt(out, i, charset);
    if (n == 1 && out[i] == '/') out[i] = '\\';
    i += n;
  }
  return out;
}

int GetPathCharset() {
  return CharsetFromName(CDynamicVariables::GetInstance().GetString("ini.Charset"));
}

}  // namespace virelle
