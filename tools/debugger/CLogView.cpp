#include "CLogView.h"

#include <cstring>

#include "encoding/LocalText.h"
#include "system/Charset.h"

namespace virelle {

namespace {

// The engine's warnings that carry no tag in brackets (text too long for a line, a full message layer).
constexpr const char* kWarnings[] = {"このシナリオブロックは単体で一行に収まらないため無視されます。",
                                     "メッセージレイヤーがあふれました。"};

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The text after "file(123): ", or nothing when the line has no such prefix.
std::optional<std::string_view> AfterPosition(std::string_view line) {
  std::size_t close = line.find("): ");
  if (close == std::string_view::npos) return std::nullopt;
  std::size_t open = line.rfind('(', close);
  if (open == std::string_view::npos || open + 1 >= close) return std::nullopt;
  for (std::size_t i = open + 1; i < close; ++i)
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
  return line.substr(close + 3);
}

bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = std::uint8_t(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((std::uint8_t(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

const char* Colour(int level) {
  switch (level) {
    case 0: return "\x1b[36m";  // debugprint: cyan
    case 1: return "\x1b[31m";  // error: red
    case 2: return "\x1b[33m";  // warning: yellow
    default: return "\x1b[2m";  // trace: dim
  }
}

}  // namespace

int GuessLogLevel(std::string_view line) {
  std::size_t start = line.find_first_not_of(' ');
  line = start == std::string_view::npos ? std::string_view() : line.substr(start);
  if (StartsWith(line, "[Lua]")) return 1;
  std::optional<std::string_view> rest = AfterPosition(line);
  // Without a script position: Lua's own print is shown always, the surface cache reports are trace.
  if (!rest) return StartsWith(line, "Lua: ") ? 0 : 3;
  if (StartsWith(*rest, "[")) return 1;
  for (const char* warning : kWarnings) {
    if (StartsWith(*rest, warning) || StartsWith(*rest, LocalText(warning, CHARSET_SJIS))) return 2;
  }
  // "debugprint DATA" is the tag's output; its trace is "debugprint" followed by attributes.
  if (StartsWith(*rest, "debugprint ")) {
    std::string_view data = rest->substr(11);
    std::size_t eq = data.find("=\"");
    std::size_t space = data.find(' ');
    if (eq == std::string_view::npos || (space != std::string_view::npos && space < eq)) return 0;
  }
  return 3;
}

void CLogView::Feed(const std::uint8_t* data, std::size_t count) {
  const auto* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(text, 0, count);
  std::string_view bytes(text, zero ? std::size_t(static_cast<const char*>(zero) - text) : count);
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      m_partial.append(bytes);
      break;
    }
    m_partial.append(bytes.substr(0, end));
    Show(m_partial);
    m_partial.clear();
    bytes.remove_prefix(end + 1);
  }
  std::fflush(m_out);
  if (m_copy) std::fflush(m_copy);
}

void CLogView::Flush() {
  if (!m_partial.empty()) Show(m_partial);
  m_partial.clear();
  std::fflush(m_out);
  if (m_copy) std::fflush(m_copy);
}

void CLogView::Show(std::string_view raw) {
  // Shift_JIS games log in Shift_JIS; the terminal and the file get UTF-8.
  std::string line = IsUtf8(raw) ? std::string(raw) : ToTerminalText(raw, CHARSET_SJIS);
  const int level = GuessLogLevel(line);
  if (level > m_options.level) return;
  if (m_options.grep && !std::regex_search(line, *m_options.grep)) return;
  if (m_options.colour)
    std::fprintf(m_out, "%s%s\x1b[0m\n", Colour(level), line.c_str());
  else
    std::fprintf(m_out, "%s\n", line.c_str());
  if (m_copy) std::fprintf(m_copy, "%s\n", line.c_str());
}

}  // namespace virelle
