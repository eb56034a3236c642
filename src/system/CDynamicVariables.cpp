/*
 * Implements the lazily created singleton registry and its typed getters. Each getter falls back
 * to a default when Find's any_cast finds no value of the requested type.
 */
#include "system/CDynamicVariables.h"

namespace virelle {

std::unique_ptr<CDynamicVariables> CDynamicVariables::instance_;

CDynamicVariables& CDynamicVariables::GetInstance() {
  // The registry is created on first use, and after DeleteInstance the next call makes a fresh,
  // empty one.
  if (!instance_) instance_ = std::make_unique<CDynamicVariables>();
  return *instance_;
}

void CDynamicVariables::DeleteInstance() { instance_.reset(); }

int CDynamicVariables::GetInt(const std::string& name) const {
  if (const int* v = Find<int>(name)) return *v;
  return 0;
}

bool CDynamicVariables::GetBool(const std::string& name) const {
  if (const bool* v = Find<bool>(name)) return *v;
  return false;
}

std::string CDynamicVariables::GetString(const std::string& name) const {
  if (const std::string* v = Find<std::string>(name)) return *v;
  return {};
}

ArgumentMap CDynamicVariables::GetArguments(const std::string& name) const {
  if (const ArgumentMap* v = Find<ArgumentMap>(name)) return *v;
  return {};
}

}  // namespace virelle
