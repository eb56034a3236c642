#include "script/CScriptBlock.h"

namespace virelle {

const std::string& CScriptBlock::Empty() {
  static const std::string empty;
  return empty;
}

const std::string& CScriptBlock::Get(const std::string& attribute, const std::string& fallback) const {
  auto it = attributes.find(attribute);
  return it == attributes.end() ? fallback : it->second;
}

}  // namespace virelle
