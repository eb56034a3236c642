#pragma once
// Implemented by every class that can be saved: Save writes the members, each
// under a fixed field number, and Load reads the same members back.

namespace virelle {

class CSerializer;

class ISerializable {
 public:
  virtual ~ISerializable() = default;
  virtual void Save(CSerializer& serializer) const = 0;
  virtual void Load(CSerializer& serializer) = 0;
};

}  // namespace virelle
