#pragma once
// The name-to-value store. Names are byte texts compared exactly; lookups hash the
// whole name and accept a string_view without building a std::string.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "variable/CVariant.h"

namespace virelle {

struct VariableNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

using VariableMap = std::unordered_map<std::string, CVariant, VariableNameHash, std::equal_to<>>;

class CVariables {
 public:
  CVariables() { map_.max_load_factor(0.5f); }
  virtual ~CVariables() = default;
  CVariables(const CVariables&) = delete;
  CVariables& operator=(const CVariables&) = delete;

  // The variable, or nullptr when it does not exist.
  virtual CVariant* Find(std::string_view name);
  // 0 when absent; the variable is not created.
  virtual int GetInt(std::string_view name);
  // The empty text when absent; the variable is not created.
  virtual std::string GetString(std::string_view name);
  // Setters create a missing variable; they return false (no failure).
  virtual bool SetInt(std::string_view name, int value);
  virtual bool SetString(std::string_view name, std::string_view text);

  // The store's own map (no scopes), for export, iteration and clearing.
  VariableMap& Map() { return map_; }
  const VariableMap& Map() const { return map_; }

 protected:
  CVariant& Create(std::string_view name);

  VariableMap map_;
};

}  // namespace virelle
