/*
 * Holds an integer or a text and converts on demand: GetString formats an integer, GetInt parses a
 * text with TextToInt, and one cached_ flag marks the converted copy current until a setter clears
 * it.
 */
#include "variable/CVariant.h"

#include <charconv>

namespace virelle {
namespace {

bool IsHexPrefixed(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // 99 exceeds every base, so any other character ends a number.
  return 99;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::int32_t CVariant::TextToInt(std::string_view text) {
  // The base is decided on the raw text before spaces and a sign are skipped, so " 0x1F" and
  // "-0x1F" are read in base 10 and give 0.
  const int base = IsHexPrefixed(text) ? 16 : 10;
  std::size_t pos = 0;
  while (pos < text.size() && IsSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (base == 16 && pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
      pos + 2 < text.size() && DigitValue(text[pos + 2]) < 16) {
    pos += 2;
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos]);
    if (digit >= base) break;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Clamping keeps the 64-bit value from growing; any overflow gives -1 whatever the sign, so
    // "4294967296" and "-4294967296" both read as -1, while "-5" negates to -5.
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  std::uint32_t result = static_cast<std::uint32_t>(value);
  if (overflow) result = 0xFFFFFFFFu;
  else if (negative) result = 0u - result;
  return static_cast<std::int32_t>(result);
}

const std::string& CVariant::GetString() const {
  if (!isString_ && !cached_) {
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number_).ptr;
    text_.assign(buffer, end);
    cached_ = true;
  }
  return text_;
}

int CVariant::GetInt() const {
  if (isString_ && !cached_) {
    number_ = TextToInt(text_);
    cached_ = true;
  }
  return number_;
}

void CVariant::SetString(std::string_view text) {
  text_.assign(text.data(), text.size());
  isString_ = true;
  cached_ = false;
}

void CVariant::SetInt(int value) {
  number_ = value;
  isString_ = false;
  cached_ = false;
}

bool CVariant::IsNumber() const {
  if (!isString_) return true;
  // Unlike TextToInt, spaces and "+" fail here; an empty text, or "-" or "0x" alone, passes
  // because no character is tested.
  std::string_view text = text_;
  int base = 10;
  if (IsHexPrefixed(text)) {
    text.remove_prefix(2);
    base = 16;
  } else if (!text.empty() && text[0] == '-') {
    text.remove_prefix(1);
  }
  for (char c : text)
    if (DigitValue(c) >= base) return false;
  return true;
}

}  // namespace virelle
