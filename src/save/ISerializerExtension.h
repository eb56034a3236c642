#pragma once
// Writes and reads values whose type the serializer cannot know (held in a
// std::any). Each operation returns true when it recognised the value's type and
// handled it. Extensions are registered process-wide with CSerializer::AddExtension.
#include <any>

namespace virelle {

class CSerializer;

class ISerializerExtension {
 public:
  virtual ~ISerializerExtension() = default;
  virtual bool Save(CSerializer& serializer, const std::any& value) = 0;
  // `value` holds the member to fill (its type tells the extension what to read).
  virtual bool Load(CSerializer& serializer, std::any& value) = 0;
};

}  // namespace virelle
