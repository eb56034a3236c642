#pragma once
// A Lua value copied out of (or to be copied into) a Lua state, so that engine code
// works on plain C++ data and never touches the Lua stack itself. Tables are one
// level deep in practice: nested tables read from Lua arrive as EType::Other.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace virelle {

struct CLuaEntry;

class CLuaValue {
 public:
  enum class EType { Nil, Boolean, Number, String, Table, Other };

  CLuaValue() = default;
  static CLuaValue Boolean(bool value);
  static CLuaValue Number(double value);
  static CLuaValue String(std::string value);
  static CLuaValue Table();
  // Functions, userdata, threads and nested tables read from Lua.
  static CLuaValue Other();

  EType Type() const { return m_type; }
  bool IsNil() const { return m_type == EType::Nil; }
  bool IsString() const { return m_type == EType::String; }
  bool IsNumber() const { return m_type == EType::Number; }
  bool IsTable() const { return m_type == EType::Table; }

  bool AsBoolean() const { return m_boolean; }
  double AsNumber() const { return m_number; }
  const std::string& AsString() const { return m_string; }

  // Table contents in the order they were read or added.
  const std::vector<CLuaEntry>& Entries() const { return m_entries; }
  void Add(CLuaValue key, CLuaValue value);
  // The value under a text key, or nullptr.
  const CLuaValue* Find(std::string_view key) const;
  // The value under a number key, or nullptr.
  const CLuaValue* Find(double key) const;

 private:
  EType m_type = EType::Nil;
  bool m_boolean = false;
  double m_number = 0;
  std::string m_string;
  std::vector<CLuaEntry> m_entries;
};

struct CLuaEntry {
  CLuaValue key;
  CLuaValue value;
};

// A Lua number as a 32-bit integer: truncated toward zero, NaN gives 0 and values
// out of range are clamped (a plain cast would be undefined there).
std::int32_t LuaNumberToInt(double value);

}  // namespace virelle
