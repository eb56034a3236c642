#pragma once
// An INI document (system.ini, tag.ini, pre-rendered font descriptions): sections of
// key = value texts, scanned with the multibyte lead-byte test of its character set.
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

  // Replaces the whole content with the document in `text`.
  void Parse(std::string_view text);

  // The stored value (even an empty one), or `fallback` when section or key is absent.
  std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // The stored value, or the empty text when section or key is absent.
  std::string Get(const std::string& section, const std::string& key) const;
  // Decimal prefix conversion of the value; `fallback` when the value is empty or absent.
  int GetInt(const std::string& section, const std::string& key, int fallback = 0) const;
  // True when the integer value is not 0; `fallback` when the value is empty or absent.
  bool GetBool(const std::string& section, const std::string& key, bool fallback = false) const;

  bool HasSection(const std::string& section) const { return sections_.count(section) != 0; }
  const std::map<std::string, Section>& Sections() const { return sections_; }

 private:
  std::map<std::string, Section> sections_;
  int charset_;
};

// Decimal prefix conversion: leading blanks, an optional sign, then digits up to the
// first other character ("12px" is 12, "abc" is 0). Saturates instead of overflowing.
int DecimalPrefix(std::string_view text);

}  // namespace virelle
