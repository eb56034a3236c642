#include "system/CIni.h"

#include <climits>

namespace virelle {
namespace {

bool IsIniBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Strips leading and trailing CR, LF, tab and space; an all-blank text stays as it is.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsIniBlank(text[begin])) ++begin;
  while (end > begin && IsIniBlank(text[end - 1])) --end;
  if (begin == end) return text;
  return text.substr(begin, end - begin);
}

}  // namespace

int DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

void CIni::Parse(std::string_view text) {
  enum { LINE_START, SECTION, KEY, VALUE, COMMENT } state = LINE_START;
  sections_.clear();
  std::string sectionName;
  std::string key;
  std::string value;
  Section pending;
  auto storeEntry = [&] {
    pending[Trim(key)] = Trim(value);
    key.clear();
    value.clear();
  };
  auto storeSection = [&] { sections_[sectionName] = std::move(pending); pending.clear(); };

  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharLengthAt(text, i, charset_);
    if (n > 1 || (n == 1 && CharLength(static_cast<std::uint8_t>(text[i]), charset_) > 1)) {
      // A multibyte character is copied whole into the buffer of the current state.
      std::string_view ch = text.substr(i, n);
      i += n;
      switch (state) {
        case LINE_START: key.assign(ch); state = KEY; break;
        case SECTION: sectionName.append(ch); break;
        case KEY: key.append(ch); break;
        case VALUE: value.append(ch); break;
        case COMMENT: break;
      }
      continue;
    }
    char c = text[i++];
    switch (state) {
      case LINE_START:
        if (c == '[') {
          storeSection();
          sectionName.clear();
          state = SECTION;
        } else if (c == ';') {
          state = COMMENT;
        } else if (!IsIniBlank(c)) {
          key.assign(1, c);
          state = KEY;
        }
        break;
      case SECTION:
        if (c == ']') state = LINE_START;
        else if (c == '\\') { if (i < text.size()) sectionName += text[i++]; }
        else if (c != '\r') sectionName += c;
        break;
      case KEY:
        if (c == '=') state = VALUE;
        else if (c == '\\') { if (i < text.size()) key += text[i++]; }
        else if (c != '\r') key += c;
        break;
      case VALUE:
        if (c == '\n') { storeEntry(); state = LINE_START; }
        else if (c != '\r') value += c;
        break;
      case COMMENT:
        if (c == '\n') state = LINE_START;
        break;
    }
  }
  if (!key.empty()) storeEntry();
  storeSection();
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& fallback) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return fallback;
  auto k = s->second.find(key);
  return k == s->second.end() ? fallback : k->second;
}

std::string CIni::Get(const std::string& section, const std::string& key) const {
  return GetString(section, key, std::string());
}

int CIni::GetInt(const std::string& section, const std::string& key, int fallback) const {
  std::string raw = Get(section, key);
  return raw.empty() ? fallback : DecimalPrefix(raw);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool fallback) const {
  std::string raw = Get(section, key);
  return raw.empty() ? fallback : DecimalPrefix(raw) != 0;
}

}  // namespace virelle
