/*
 * Keeps every variable in one hash map: reads never insert and give 0 or empty text for an absent
 * name, while Create finds or default-inserts an entry so both setters overwrite in place.
 */
#include "variable/CVariables.h"

namespace virelle {

CVariant* CVariables::Find(std::string_view name) {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

int CVariables::GetInt(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->GetInt() : 0;
}

std::string CVariables::GetString(std::string_view name) {
  CVariant* v = Find(name);
  return v ? v->GetString() : std::string();
}

CVariant& CVariables::Create(std::string_view name) {
  auto it = map_.find(name);
  if (it == map_.end()) it = map_.emplace(std::string(name), CVariant()).first;
  return it->second;
}

bool CVariables::SetInt(std::string_view name, int value) {
  Create(name).SetInt(value);
  // False whether the variable was new or already existed.
  return false;
}

bool CVariables::SetString(std::string_view name, std::string_view text) {
  Create(name).SetString(text);
  return false;
}

}  // namespace virelle
