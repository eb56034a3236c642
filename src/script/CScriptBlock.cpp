/*
 * Attribute lookup and serialization for one script block.
 */
#include "script/CScriptBlock.h"

#include "save/CSerializer.h"

namespace virelle {

// A lasting empty string, so that Get's default fallback can be returned by reference.
const std::string& CScriptBlock::Empty() {
  static const std::string empty;
  return empty;
}

// The result refers either to the stored value or to `fallback`, and lasts only as long as that
// object does.
const std::string& CScriptBlock::Get(std::string_view attribute, const std::string& fallback) const {
  auto it = attributes.find(attribute);
  return it == attributes.end() ? fallback : it->second;
}

void CScriptBlock::Save(CSerializer& serializer) const {
  serializer.Write(type, 1);
  serializer.Write(line, 2);
  serializer.Write(name, 3);
  serializer.Write(attributes, 4);
}

void CScriptBlock::Load(CSerializer& serializer) {
  serializer.Read(type, 1);
  serializer.Read(line, 2);
  serializer.Read(name, 3);
  serializer.Read(attributes, 4);
}

}  // namespace virelle
