#include "script/CKelParser.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "encoding/LocalText.h"
#include "file/CPackFile.h"
#include "script/ScriptMessages.h"
#include "system/CIni.h"

namespace virelle {
namespace {

// An open-addressed table keyed by string literals: a miss (most tags of a script
// require nothing) is usually one look at an empty slot.
struct RequiredLookup {
  struct Entry {
    std::string_view name;
    std::vector<std::string> attributes;
  };
  static constexpr std::size_t kSlots = 256;  // a power of two, well above the entries
  std::vector<Entry> entries;
  std::array<const Entry*, kSlots> slots{};

  static std::size_t Slot(std::string_view name) {
    return (name.size() * 37 + static_cast<std::uint8_t>(name.front()) * 11 + static_cast<std::uint8_t>(name.back())) &
           (kSlots - 1);
  }
  void Index() {
    for (const Entry& entry : entries) {
      std::size_t s = Slot(entry.name);
      while (slots[s] != nullptr) s = (s + 1) & (kSlots - 1);
      slots[s] = &entry;
    }
  }
  const std::vector<std::string>* Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (std::size_t s = Slot(name); slots[s] != nullptr; s = (s + 1) & (kSlots - 1)) {
      if (slots[s]->name == name) return &slots[s]->attributes;
    }
    return nullptr;
  }
};

const RequiredLookup& Required() {
  static const RequiredLookup lookup = [] {
    RequiredLookup l;
    l.entries = {
        {"&linetag", {"allow"}},
        {"&autoinsert", {"target"}},
        {"calllua", {"function"}},
        {"debug", {"mode"}},
        {"caption", {"data"}},
        {"direction", {"dir"}},
        {"openbrowser", {"url"}},
        {"autosave", {"allow"}},
        {"rclick", {"allow"}},
        {"save", {"file"}},
        {"load", {"file"}},
        {"slider", {"x", "y", "background_path", "controller_path", "var_min", "var_max", "var_name", "id"}},
        {"uidel", {"id"}},
        {"scetween", {"mode", "type"}},
        {"ruby", {"text"}},
        {"automode", {"allow"}},
        {"skip", {"allow"}},
        {"hide", {"allow"}},
        {"exec", {"command"}},
        {"lyc", {"id", "file"}},
        {"lydel", {"id"}},
        {"lyprop", {"id"}},
        {"lytween", {"id", "from", "to", "msec", "param"}},
        {"lytweendel", {"id"}},
        {"anime", {"id", "mode"}},
        {"animedel", {"id"}},
        {"trans", {"type"}},
        {"splay", {"file"}},
        {"sfadein", {"file", "time"}},
        {"sfadeout", {"time"}},
        {"sxfade", {"file", "time"}},
        {"seplay", {"id", "file"}},
        {"sefadein", {"id", "file", "time"}},
        {"sefadeout", {"id", "time"}},
        {"sestop", {"id"}},
        {"video", {"file"}},
        {"var", {"name"}},
        {"if", {"estimate"}},
        {"loop", {"estimate"}},
        {"macroadd", {"file"}},
    };
    for (const char* event : {"setonclick", "delonclick", "setonrollover", "delonrollover", "setonrollout",
                              "delonrollout"}) {
      l.entries.push_back({event, {"id"}});
    }
    l.Index();
    return l;
  }();
  return lookup;
}

}  // namespace

CKelParser::CKelParser() : CKelParser(CKelPackFileFactory()) {}

CKelParser::CKelParser(const CFileFactory& files) : CKelParser(LoadTagSettings(files)) {}

CKelParser::CKelParser(std::shared_ptr<const CIni> tagSettings) : tagSettings_(std::move(tagSettings)) {
  AddRawTag("lua");
  // Attributes are sorted when a block is built (most never are), not while parsing.
  SetAttributesAsRead(true);
}

CKelParser::~CKelParser() = default;

const std::vector<std::string>* CKelParser::RequiredAttributes(std::string_view name) {
  return Required().Find(name);
}

bool CKelParser::Parse(std::string_view text) {
  Reserve(text.size());
  // Texts, labels and tag names are mostly views of the script itself.
  blocks_.AttachSource(text);
  const bool failed = CScriptParser::Parse(text);
  blocks_.DetachSource();
  return failed;
}

void CKelParser::Reserve(std::size_t bytes) {
  // Typical scenarios hold one block per 30 to 40 bytes. The blocks keep the script
  // itself, and the packed attributes come to about a fifth of it.
  if (blocks_.empty()) blocks_.reserve(bytes / 32, bytes + bytes / 4);
}

void CKelParser::Append(int type, std::string_view name) { blocks_.Add(type, GetLine(), name); }

void CKelParser::ErrorMessage(std::string_view utf8Message) {
  Append(CScriptBlock::TYPE_ERROR, LocalText(utf8Message, GetCharset()));
}

bool CKelParser::OnText(std::string_view text) {
  Append(CScriptBlock::TYPE_TEXT, text);
  return false;
}

bool CKelParser::OnLabel(std::string_view label) {
  Append(CScriptBlock::TYPE_LABEL, label);
  return false;
}

bool CKelParser::OnError(std::string_view message) {
  Append(CScriptBlock::TYPE_ERROR, message);
  return false;
}

bool CKelParser::OnTag(std::string_view name, const AttributeViews& attributes) {
  if (const std::vector<std::string>* required = RequiredAttributes(name)) {
    // A tag carries a handful of attributes, in reading order: a scan.
    auto has = [&attributes](std::string_view wanted) {
      for (const AttributeView& a : attributes)
        if (a.name.size() == wanted.size() && a.name[0] == wanted[0] && a.name == wanted) return true;
      return false;
    };
    for (const std::string& attribute : *required) {
      if (!has(attribute)) {
        namespace msg = script_messages;
        const int charset = GetCharset();
        std::string message = LocalText(msg::kMissingRequiredHead, charset);
        message += name;
        message += LocalText(msg::kMissingRequiredMiddle, charset);
        message += attribute;
        message += LocalText(msg::kMissingRequiredTail, charset);
        Append(CScriptBlock::TYPE_ERROR, message);
        return false;
      }
    }
  }
  if (!name.empty() && name[0] == '&') {
    AttributeViews sorted = attributes;
    NormalizeAttributeViews(sorted);
    ApplyDirective(name, sorted);
    return false;
  }
  blocks_.Add(CScriptBlock::TYPE_TAG, GetLine(), name, attributes);
  return false;
}

void CKelParser::ApplyDirective(std::string_view name, const AttributeViews& attributes) {
  auto value = [&](std::string_view key) -> const std::string_view* {
    const AttributeView* found = FindAttributeView(attributes, key);
    return found == nullptr ? nullptr : &found->value;
  };
  if (name == "&linetag") {
    if (DecimalPrefix(*value("allow")) != 0) {
      const std::string_view* prefix = value("prefix");
      SetLineTags(true, prefix != nullptr && !prefix->empty() ? (*prefix)[0] : '\0');
    } else {
      SetLineTags(false, '\0');
    }
  } else if (name == "&autoinsert") {
    const std::string_view* command = value("command");
    std::string text = command != nullptr ? std::string(*command) : std::string();
    const std::string_view target = *value("target");
    if (target == "blankline") blankLineText_ = std::move(text);
    else if (target == "linehead") lineHeadText_ = std::move(text);
    else if (target == "lineend") lineEndText_ = std::move(text);
  } else if (name == "&scpsupport") {
    const std::string_view* mode = value("mode");
    if (attributes.empty()) {
      ClearEndOfTextCommands();
    } else if (mode == nullptr || (*mode != "init" && *mode != "add" && *mode != "addsp")) {
      ErrorMessage(script_messages::kScpSupportBadMode);
    } else if (*mode == "init") {
      ClearEndOfTextCommands();
    } else {
      const std::string_view* command = value("command");
      std::string text = command != nullptr ? std::string(*command) : std::string();
      if (const std::string_view* character = value("char")) AddEndOfTextCommand(std::string(*character), std::move(text));
      else AddEndOfTextCommand(std::move(text));
    }
  } else {
    ErrorMessage(script_messages::kUnknownPreprocessor);
  }
}

bool CKelParser::OnLineTag(std::string_view name, Arguments& arguments) {
  if (!tagSettings_) {
    ErrorMessage(script_messages::kLineTagWithoutSettings);
    return false;
  }
  std::vector<std::string> names(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    names[i] = tagSettings_->Get(std::string(name), std::to_string(i));
    if (names[i].empty()) {
      ErrorMessage(script_messages::kLineTagSettingMissing);
      return false;
    }
  }
  AttributeViews attributes;
  for (std::size_t i = 0; i < arguments.size(); ++i) attributes.push_back({names[i], arguments[i]});
  NormalizeAttributeViews(attributes);
  return OnTag(name, attributes);
}

// Insertion texts are copied before parsing: a directive inside one may replace it.
bool CKelParser::OnBlankLine() {
  if (!blankLineText_.empty()) ParseInPlace(std::string(blankLineText_));
  return false;
}

bool CKelParser::OnLineHead(std::size_t) {
  if (!lineHeadText_.empty()) ParseInPlace(std::string(lineHeadText_));
  return false;
}

bool CKelParser::OnLineEnd(std::size_t) {
  if (!lineEndText_.empty()) ParseInPlace(std::string(lineEndText_));
  return false;
}

}  // namespace virelle
