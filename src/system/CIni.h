#pragma once
// The INI reader of system.ini, tag.ini and pre-rendered font descriptions: a
// byte-level scanner that keeps multibyte characters whole.
#include <map>
#include <string>
#include <string_view>

#include "system/Charset.h"

namespace virelle {

class CIni {
 public:
  using Section = std::map<std::string, std::string>;

  explicit CIni(int charset = CHARSET_SJIS) : charset_(charset) {}
  virtual ~CIni() = default;

  // Parses a complete document, replacing all content.
  void Parse(std::string_view text);

  // The stored value, or `def` when the section or key is absent (an empty stored value is returned as is).
  std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
  // The stored value, or "" when absent.
  std::string Get(const std::string& section, const std::string& key) const;
  // Decimal prefix of the value; `def` when the value is absent or empty.
  int GetInt(const std::string& section, const std::string& key, int def = 0) const;
  // True when the integer of the value is not 0; `def` when the value is absent or empty.
  bool GetBool(const std::string& section, const std::string& key, bool def = false) const;

  bool HasSection(const std::string& section) const { return sections_.count(section) != 0; }
  const std::map<std::string, Section>& Sections() const { return sections_; }

 private:
  std::map<std::string, Section> sections_;
  int charset_;
};

// Leading blanks and an optional sign, then decimal digits up to the first other
// character ("12px" gives 12, "abc" gives 0). Saturates at the 32-bit limits.
int DecimalPrefix(std::string_view text);

// Removes leading and trailing CR, LF, tab and space; multibyte characters are never blank.
std::string TrimBlanks(std::string_view text, int charset = CHARSET_SJIS);

}  // namespace virelle
