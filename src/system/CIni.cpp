/*
 * Parses INI text with a state machine that walks whole characters, and answers typed lookups.
 * Keys read for the current section collect in a pending map. That map is stored under the section
 * name when the next '[' begins or the text ends, so keys before the first section land under the
 * empty name. The TrimBlanks and DecimalPrefix helpers are also used outside the reader.
 */
#include "system/CIni.h"

#include <cstdint>

namespace virelle {
namespace {

bool IsBlank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

enum class EState { LineStart, Section, Key, Value, Comment };

}  // namespace

std::string TrimBlanks(std::string_view text, int charset) {
  // Walk characters so that a trail byte is never mistaken for a blank.
  std::size_t first = std::string_view::npos, end = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharLengthAt(text, i, charset);
    if (n > 1 || !IsBlank(text[i])) {
      if (first == std::string_view::npos) first = i;
      end = i + n;
    }
    i += n;
  }
  // Text made only of blanks comes back unchanged rather than empty, so " \t" stays " \t".
  if (first == std::string_view::npos) return std::string(text);
  return std::string(text.substr(first, end - first));
}

int DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The negative limit is one larger, so "-2147483648" gives INT_MIN and "99999999999" clamps to
  // 2147483647.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit;
  }
  return static_cast<int>(negative ? -value : value);
}

void CIni::Parse(std::string_view text) {
  sections_.clear();
  std::string sectionName, key, value;
  Section pending;
  EState state = EState::LineStart;

  // A repeated section name replaces the earlier section's keys instead of merging with them.
  auto storePending = [&]() {
    sections_[sectionName] = std::move(pending);
    pending.clear();
  };
  auto storeEntry = [&]() {
    // Keys and values are trimmed when stored, so "key = value" stores "key" and "value". A
    // repeated key in the same section overwrites the earlier one.
    pending[TrimBlanks(key, charset_)] = TrimBlanks(value, charset_);
    key.clear();
    value.clear();
  };

  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = CharLengthAt(text, i, charset_);
    // A multibyte character is never syntax. At line start it begins a key.
    if (n > 1) {
      std::string_view ch = text.substr(i, n);
      switch (state) {
        case EState::LineStart: key.append(ch); state = EState::Key; break;
        case EState::Section: sectionName.append(ch); break;
        case EState::Key: key.append(ch); break;
        case EState::Value: value.append(ch); break;
        case EState::Comment: break;
      }
      i += n;
      continue;
    }
    char c = text[i++];
    switch (state) {
      case EState::LineStart:
        if (c == '[') {
          storePending();
          sectionName.clear();
          state = EState::Section;
        } else if (IsBlank(c)) {
        } else if (c == ';') {
          state = EState::Comment;
        } else {
          key.push_back(c);
          state = EState::Key;
        }
        break;
      case EState::Section:
        // A '\r' is dropped here, and '\\' copies the next byte literally, so "[a\]b]" names the
        // section "a]b".
        if (c == ']') state = EState::LineStart;
        else if (c == '\r') {
        } else if (c == '\\') {
          if (i < text.size()) sectionName.push_back(text[i++]);
        } else sectionName.push_back(c);
        break;
      case EState::Key:
        if (c == '=') state = EState::Value;
        else if (c == '\r') {
        } else if (c == '\\') {
          if (i < text.size()) key.push_back(text[i++]);
        } else key.push_back(c);
        break;
      case EState::Value:
        // Only a newline ends a value, so '=', ';' and '\\' are kept literally. The '\r' is
        // dropped so that CRLF files read the same as LF files.
        if (c == '\n') {
          storeEntry();
          state = EState::LineStart;
        } else if (c != '\r') value.push_back(c);
        break;
      case EState::Comment:
        if (c == '\n') state = EState::LineStart;
        break;
    }
  }
  // A last value with no trailing newline is still stored. A key left without '=' at the end of
  // the text is stored with an empty value.
  if (!key.empty()) storeEntry();
  // The last pending section is stored even when it is empty, so a trailing "[x]" still shows up
  // in HasSection.
  storePending();
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& def) const {
  auto s = sections_.find(section);
  if (s == sections_.end()) return def;
  auto k = s->second.find(key);
  return k == s->second.end() ? def : k->second;
}

std::string CIni::Get(const std::string& section, const std::string& key) const {
  return GetString(section, key, std::string());
}

int CIni::GetInt(const std::string& section, const std::string& key, int def) const {
  std::string raw = Get(section, key);
  // Unlike GetString, an empty stored value counts as absent here. A value such as "abc" gives 0,
  // not `def`.
  return raw.empty() ? def : DecimalPrefix(raw);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool def) const {
  std::string raw = Get(section, key);
  return raw.empty() ? def : DecimalPrefix(raw) != 0;
}

}  // namespace virelle
