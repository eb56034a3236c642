#pragma once
// One parsed script record: a message text, a label, a tag with its attributes, or
// an error. Blocks are produced by CKelParser and then only copied and executed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "save/ISerializable.h"
#include "script/CAttributeMap.h"

namespace virelle {

class CScriptBlock : public ISerializable {
 public:
  enum EType : int {
    TYPE_TEXT = 0,
    TYPE_LABEL = 1,
    TYPE_TAG = 2,
    TYPE_ERROR = 3,
  };
  using Attributes = CAttributeMap;

  CScriptBlock() = default;
  CScriptBlock(int type, int line, std::string name, Attributes attributes = {})
      : type(type), line(line), name(std::move(name)), attributes(std::move(attributes)) {}
  ~CScriptBlock() override = default;
  CScriptBlock(const CScriptBlock&) = default;
  CScriptBlock& operator=(const CScriptBlock&) = default;
  CScriptBlock(CScriptBlock&&) = default;
  CScriptBlock& operator=(CScriptBlock&&) = default;

  // Record fields: 1 type, 2 line, 3 name, 4 attributes.
  void Save(CSerializer& serializer) const override;
  void Load(CSerializer& serializer) override;

  bool IsText() const { return type == TYPE_TEXT; }
  bool IsLabel() const { return type == TYPE_LABEL; }
  bool IsTag() const { return type == TYPE_TAG; }
  bool IsError() const { return type == TYPE_ERROR; }

  bool Has(std::string_view attribute) const { return attributes.count(attribute) != 0; }
  // The attribute's value, or `fallback` when the tag does not have it.
  const std::string& Get(std::string_view attribute, const std::string& fallback = Empty()) const;

  bool operator==(const CScriptBlock& other) const {
    return type == other.type && line == other.line && name == other.name && attributes == other.attributes;
  }

  int type = TYPE_TAG;
  int line = 0;          // script line counter when the block was completed; 0 for built blocks
  std::string name;      // text, label name, tag name or error message
  Attributes attributes; // tag attributes; empty for the other types

 private:
  static const std::string& Empty();
};

using ScriptBlockPtr = std::shared_ptr<CScriptBlock>;
using ScriptBlockList = std::vector<ScriptBlockPtr>;

}  // namespace virelle
