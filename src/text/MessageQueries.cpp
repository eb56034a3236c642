// The var tag's message queries: the text area of the current message layer and
// the tags of a layer's current page in their text form.
#include <map>

#include "interpreter/CMainScript.h"
#include "text/CTextSystem.h"
#include "variable/CKelVariables.h"
#include "variable/CVarTag.h"

namespace virelle {
namespace {

// Puts a backslash before each comma so that commas can separate the fields. For example, "a,b"
// becomes "a\,b".
void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    if (c == ',') out += '\\';
    out += c;
  }
}

}  // namespace

// The text form is a type marker, then the name, then name and value pairs. Types other than text,
// label and error get no marker.
std::string ScriptBlockToText(const CScriptBlock& block) {
  std::string out;
  switch (block.type) {
    // The marker is two backslashes followed by the field comma.
    case CScriptBlock::TYPE_TEXT: out = "\\\\,"; break;
    case CScriptBlock::TYPE_LABEL: out = "*,"; break;
    case CScriptBlock::TYPE_ERROR: out = "`,"; break;
    default: break;
  }
  AppendEscaped(out, block.name);
  // Copying into a std::map orders the attributes by name. The text then does not depend on the
  // order of the block's own container.
  std::map<std::string, std::string> sorted;
  for (const auto& [name, value] : block.attributes) sorted[name] = value;
  for (const auto& [name, value] : sorted) {
    out += ',';
    AppendEscaped(out, name);
    out += ',';
    AppendEscaped(out, value);
  }
  return out;
}

void WriteTagArray(CKelVariables& variables, const std::string& name, const std::vector<CFontProperty>* fonts,
                   const ScriptBlockList& tags) {
  int k = 0;
  if (fonts)
    for (const CFontProperty& p : *fonts) variables.SetString(name + "." + std::to_string(k++), p.ToText());
  for (const ScriptBlockPtr& tag : tags) variables.SetString(name + "." + std::to_string(k++), ScriptBlockToText(*tag));
  variables.SetInt(name + ".size", k);
}

void CTextSystem::RegisterQueries() {
  using Attributes = CVarTag::Attributes;
  // The query handlers hold only a weak pointer. Once the text system is gone, the lock fails and
  // the queries write nothing.
  std::weak_ptr<CTextSystem> weak = shared_from_this();
  CVarTag& var = script_.VarTag();
  // The text area of the current layer; before any layer exists, the one a new layer gets.
  auto area = [weak]() -> const CProperty* {
    auto self = weak.lock();
    if (!self) return nullptr;
    CMessageLayer* layer = self->Layers().Current();
    return layer ? &layer->GetRenderer().GetProperty() : &self->Layers().DefaultProperty();
  };
  var.Register("get_message_layer_width", [area](const Attributes&, const std::string& name, CVarTag::Context& c) {
    if (const CProperty* p = area()) c.variables.SetInt(name, p->width);
  });
  var.Register("get_message_layer_height", [area](const Attributes&, const std::string& name, CVarTag::Context& c) {
    if (const CProperty* p = area()) c.variables.SetInt(name, p->height);
  });
  var.Register("get_message_tags", [weak](const Attributes& a, const std::string& name, CVarTag::Context& c) {
    auto self = weak.lock();
    if (!self) return;
    auto id = a.find("id");
    // The "id" attribute picks the layer, and the current layer is used without it. An unknown id
    // leaves the variable unset.
    CMessageLayer* layer = self->FindLayer(id != a.end() ? id->second : self->Layers().GetCurrentId());
    if (!layer) return;
    // With "allfont", the font stack the page began with is listed before the tags.
    WriteTagArray(c.variables, name, CVarTag::Flag(a, "allfont") ? &layer->StartFontStack() : nullptr,
                  layer->MessageTags());
  });
}

}  // namespace virelle
