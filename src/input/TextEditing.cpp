#include "input/TextEditing.h"

#include <algorithm>

#include "encoding/LocalText.h"
#include "system/Charset.h"

namespace virelle {

bool AppendTyped(std::string& text, std::string_view utf8, int charset, std::size_t maxBytes) {
  bool changed = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t n = std::max<std::size_t>(1, CharLengthAt(utf8, i, CHARSET_UTF8));
    const std::string_view one = utf8.substr(i, n);
    i += n;
    if (static_cast<unsigned char>(one[0]) < 0x20 || one[0] == 0x7F) continue;
    // A character that does not come back the same has no code in the set.
    std::string local = LocalText(one, charset);
    if (local.empty() || ToTerminalText(local, charset) != one) continue;
    if (text.size() + local.size() > maxBytes) break;
    text += local;
    changed = true;
  }
  return changed;
}

bool RemoveLastChar(std::string& text, int charset) {
  if (text.empty()) return false;
  // Walked from the front: a trailing byte of Shift_JIS can look like a lead byte.
  std::size_t last = 0;
  for (std::size_t i = 0; i < text.size(); i += std::max<std::size_t>(1, CharLengthAt(text, i, charset))) last = i;
  text.erase(last);
  return true;
}

}  // namespace virelle
