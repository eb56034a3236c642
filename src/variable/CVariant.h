#pragma once
// One script value: an integer or a text, each convertible to the other with the
// converted form cached until the value changes.
#include <cstdint>
#include <string>
#include <string_view>

namespace virelle {

class CVariant {
 public:
  CVariant() = default;
  virtual ~CVariant() = default;
  CVariant(const CVariant&) = default;
  CVariant& operator=(const CVariant&) = default;
  CVariant(CVariant&&) = default;
  CVariant& operator=(CVariant&&) = default;

  // The text value, or the integer formatted with "%d".
  virtual const std::string& GetString() const;
  // The integer value, or the text read as an unsigned 32-bit prefix number ("0x" selects base 16).
  virtual int GetInt() const;
  virtual void SetString(std::string_view text);
  virtual void SetInt(int value);
  virtual bool IsString() const { return isString_; }
  // Integers, and texts made only of an optional "-" and decimal digits or of "0x" and hex digits.
  virtual bool IsNumber() const;

  // The unsigned 32-bit prefix conversion used for texts (as strtoul with a 32-bit long).
  static std::int32_t TextToInt(std::string_view text);

 private:
  // The converted form is a cache, filled by the const getters.
  bool isString_ = false;
  mutable bool cached_ = false;
  mutable std::string text_;
  mutable std::int32_t number_ = 0;
};

}  // namespace virelle
