/*
 * Builds CLuaValue instances through named constructors, each setting the type tag and its one
 * matching payload. Table entries are kept as an ordered list of key/value pairs. Add appends
 * without looking for an existing key, and both Find overloads search the list in order and return
 * the first match, so a repeated key resolves to its earliest entry. LuaNumberToInt turns Lua
 * numbers into the int32 values the host API takes.
 */
#include "lua/CLuaValue.h"

#include <cmath>
#include <limits>

namespace virelle {

CLuaValue CLuaValue::Boolean(bool value) {
  CLuaValue v;
  v.m_type = EType::Boolean;
  v.m_boolean = value;
  return v;
}

CLuaValue CLuaValue::Number(double value) {
  CLuaValue v;
  v.m_type = EType::Number;
  v.m_number = value;
  return v;
}

CLuaValue CLuaValue::String(std::string value) {
  CLuaValue v;
  v.m_type = EType::String;
  v.m_string = std::move(value);
  return v;
}

CLuaValue CLuaValue::Table() {
  CLuaValue v;
  v.m_type = EType::Table;
  return v;
}

CLuaValue CLuaValue::Other() {
  CLuaValue v;
  v.m_type = EType::Other;
  return v;
}

void CLuaValue::Add(CLuaValue key, CLuaValue value) {
  m_entries.push_back(CLuaEntry{std::move(key), std::move(value)});
}

const CLuaValue* CLuaValue::Find(std::string_view key) const {
  for (const CLuaEntry& e : m_entries)
    if (e.key.IsString() && e.key.AsString() == key) return &e.value;
  return nullptr;
}

// Number keys match only by exact equality, so 1.0000001 is not found as 1.
const CLuaValue* CLuaValue::Find(double key) const {
  for (const CLuaEntry& e : m_entries)
    if (e.key.IsNumber() && e.key.AsNumber() == key) return &e.value;
  return nullptr;
}

// NaN gives 0; values at or past the int32 limits clamp to them, and all others truncate toward
// zero, so -3.7 gives -3.
std::int32_t LuaNumberToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  if (value <= lo) return std::numeric_limits<std::int32_t>::min();
  if (value >= hi) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace virelle
