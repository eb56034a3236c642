/*
 * Writes interpreter log lines whose level is at or below the set level. Each line is indented by
 * call depth and cut to kLineLimit - 1 bytes of text. In console mode the line is converted to
 * UTF-8 for a sink or standard output; in buffered mode it gathers in a string that TakeBuffer
 * empties. Format builds the text printf-style and hands it to Write, which repeats the level
 * check. IsSecret decides which block attributes count as secret.
 */
#include "interpreter/CScriptLog.h"

#include <cstdio>
#include <vector>

#include "encoding/LocalText.h"
#include "script/CScriptBlock.h"
#include "system/Charset.h"

namespace virelle {

// "pass" is secret on any block. Otherwise only httppost's valueN with N all digits can be secret:
// value3 is secret when key3, lowered, is "pass" or "password", while "value" alone or "value3a"
// is not.
bool CScriptLog::IsSecret(const CScriptBlock& block, std::string_view attribute) {
  if (attribute == "pass") return true;
  if (block.name != "httppost" || !attribute.starts_with("value")) return false;
  std::string_view index = attribute.substr(5);
  if (index.empty() || index.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::string key = LowerAscii(block.Get("key" + std::string(index)));
  return key == "pass" || key == "password";
}

void CScriptLog::Write(int level, int depth, std::string_view text) {
  if (!Accepts(level)) return;
  // The cut to 10239 bytes happens before indenting and the line feed are added, so a written line
  // can exceed kLineLimit.
  if (text.size() > kLineLimit - 1) text = text.substr(0, kLineLimit - 1);
  // A negative depth counts as zero; depth 3 gives six spaces.
  std::string line(std::size_t(depth > 0 ? depth : 0) * 2, ' ');
  line.append(text);
  line.push_back('\n');
  switch (m_mode) {
    case kConsole: {
      std::string utf8 = ToTerminalText(line, m_charset);
      if (m_console) {
        m_console(utf8);
      } else {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
      }
      break;
    }
    case kBuffered:
      m_buffer += line;
      break;
    // kOff and kNetwork write nothing here.
    default:
      break;
  }
}

void CScriptLog::Format(int level, int depth, const char* format, ...) {
  if (!Accepts(level)) return;
  std::vector<char> buffer(kLineLimit);
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  // A negative vsnprintf result means formatting failed, and the line is dropped.
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so n can exceed the 10240-byte buffer; the min keeps
  // the view inside the bytes it wrote.
  std::size_t length = std::min<std::size_t>(std::size_t(n), kLineLimit - 1);
  Write(level, depth, std::string_view(buffer.data(), length));
}

std::string CScriptLog::TakeBuffer() {
  std::string out;
  // The swap hands out the gathered text and leaves m_buffer empty without copying it.
  out.swap(m_buffer);
  return out;
}

}  // namespace virelle
