/*
 * Turns the tokenizer's hooks into CScriptBlock records in blocks_, after checking each tag
 * against a compile-time table of required attributes. A tag that lacks one yields an error block
 * instead of a tag block. Tags whose name starts with "&" are sorted and applied as directives
 * that change later parsing (line tags, insertion texts, end-of-text commands), and they yield no
 * block. Line tags get their attribute names from the tag settings document and then go through
 * the same tag check. Parse attaches the script text to blocks_ for the length of the run, so
 * texts that are views of it can be stored as positions rather than copies.
 */
#include "script/CKelParser.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <span>
#include <cstdint>

#include "encoding/LocalText.h"
#include "file/CPackFile.h"
#include "script/ScriptMessages.h"
#include "system/CIni.h"

namespace virelle {
namespace {

// The attributes each tag must carry.
struct RequiredEntry {
  std::string_view name;
  // At most eight names fit in an entry; slider fills all eight.
  std::array<std::string_view, 8> attributes{};
  std::size_t count = 0;
};

// Copies the names in list order, and count records how many were given.
constexpr RequiredEntry Required(std::string_view name, std::initializer_list<std::string_view> attributes) {
  RequiredEntry entry{name};
  for (std::string_view attribute : attributes) entry.attributes[entry.count++] = attribute;
  return entry;
}

constexpr RequiredEntry kRequired[] = {
    Required("&linetag", {"allow"}),
    Required("&autoinsert", {"target"}),
    Required("calllua", {"function"}),
    Required("debug", {"mode"}),
    Required("caption", {"data"}),
    Required("direction", {"dir"}),
    Required("openbrowser", {"url"}),
    Required("autosave", {"allow"}),
    Required("rclick", {"allow"}),
    Required("save", {"file"}),
    Required("load", {"file"}),
    Required("slider", {"x", "y", "background_path", "controller_path", "var_min", "var_max", "var_name", "id"}),
    Required("uidel", {"id"}),
    Required("scetween", {"mode", "type"}),
    Required("ruby", {"text"}),
    Required("automode", {"allow"}),
    Required("skip", {"allow"}),
    Required("hide", {"allow"}),
    Required("exec", {"command"}),
    Required("lyc", {"id", "file"}),
    Required("lydel", {"id"}),
    Required("lyprop", {"id"}),
    Required("lytween", {"id", "from", "to", "msec", "param"}),
    Required("lytweendel", {"id"}),
    Required("anime", {"id", "mode"}),
    Required("animedel", {"id"}),
    Required("trans", {"type"}),
    Required("splay", {"file"}),
    Required("sfadein", {"file", "time"}),
    Required("sfadeout", {"time"}),
    Required("sxfade", {"file", "time"}),
    Required("seplay", {"id", "file"}),
    Required("sefadein", {"id", "file", "time"}),
    Required("sefadeout", {"id", "time"}),
    Required("sestop", {"id"}),
    Required("video", {"file"}),
    Required("var", {"name"}),
    Required("if", {"estimate"}),
    Required("loop", {"estimate"}),
    Required("macroadd", {"file"}),
    Required("setonclick", {"id"}),
    Required("delonclick", {"id"}),
    Required("setonrollover", {"id"}),
    Required("delonrollover", {"id"}),
    Required("setonrollout", {"id"}),
    Required("delonrollout", {"id"}),
};

// An open-addressed table of the entries, built at compile time: a miss (most tags
// of a script require nothing) is usually one look at an empty slot.
constexpr std::size_t kRequiredSlots = 256;  // a power of two, well above the entries

// Mixes the length with the first and last bytes, then masks to 0..255. For "if": 2*37 + 'i'
// (105)*11 + 'f' (102) = 1331, and 1331 & 255 = 51.
constexpr std::size_t RequiredSlot(std::string_view name) {
  return (name.size() * 37 + static_cast<std::uint8_t>(name.front()) * 11 + static_cast<std::uint8_t>(name.back())) &
         (kRequiredSlots - 1);
}

// Entry index plus one; zero for an empty slot.
constexpr std::array<std::uint8_t, kRequiredSlots> kRequiredTable = [] {
  // Zero-initialized, so zero marks an empty slot.
  std::array<std::uint8_t, kRequiredSlots> slots{};
  for (std::size_t i = 0; i < std::size(kRequired); ++i) {
    // Linear probing: when a slot is taken, the entry moves on to the next one, wrapping from 255
    // to 0. FindRequired follows the same path.
    std::size_t s = RequiredSlot(kRequired[i].name);
    while (slots[s] != 0) s = (s + 1) & (kRequiredSlots - 1);
    slots[s] = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}();
// Keeps index plus one within a byte with zero still free, and leaves fewer entries than the 256
// slots, so probing always meets an empty slot.
static_assert(std::size(kRequired) < 255);

std::span<const std::string_view> FindRequired(std::string_view name) {
  // RequiredSlot reads the first and last characters, so an empty name has to return before it is
  // called.
  if (name.empty()) return {};
  // Probes from the hashed slot until it reaches an empty one. Colliding entries are told apart by
  // comparing full names, and a miss returns an empty span.
  for (std::size_t s = RequiredSlot(name); kRequiredTable[s] != 0; s = (s + 1) & (kRequiredSlots - 1)) {
    const RequiredEntry& entry = kRequired[kRequiredTable[s] - 1];
    if (SameName(entry.name, name)) return {entry.attributes.data(), entry.count};
  }
  return {};
}

}  // namespace

// Delegates down to the constructor that takes a settings document: pack file factory, then
// LoadTagSettings, then the document.
CKelParser::CKelParser() : CKelParser(CKelPackFileFactory()) {}

CKelParser::CKelParser(const CFileFactory& files) : CKelParser(LoadTagSettings(files)) {}

CKelParser::CKelParser(std::shared_ptr<const CIni> tagSettings) : tagSettings_(std::move(tagSettings)) {
  AddRawTag("lua");
  // Attributes are sorted when a block is built (most never are), not while parsing.
  SetAttributesAsRead(true);
  SetLineHooks(false);  // until a directive sets an insertion text
}

CKelParser::~CKelParser() = default;

bool CKelParser::Parse(std::string_view text) {
  // Reserve runs before AttachSource, so the copy of the source lands in a buffer already sized
  // for it and for the lists.
  Reserve(text.size());
  // Texts, labels and tag names are mostly views of the script itself.
  blocks_.AttachSource(text);
  const bool failed = CScriptParser::Parse(text);
  // Detached after the run, since `text` is only known to stay valid during it.
  blocks_.DetachSource();
  return failed;
}

// Example: a 64 KiB script reserves 2048 blocks and 98304 bytes, which is the copy of the script
// plus half its size again for names and lists. Only an empty array is reserved, so a second Parse
// into the same parser keeps the sizes it already has.
void CKelParser::Reserve(std::size_t bytes) {
  // Typical scenarios hold one block per 30 to 40 bytes. The blocks keep the script
  // itself, and the attribute lists come to about two fifths of it.
  if (blocks_.empty()) blocks_.reserve(bytes / 32, bytes + bytes / 2);
}

void CKelParser::Append(int type, std::string_view name) { blocks_.Add(type, GetLine(), name); }

void CKelParser::ErrorMessage(std::string_view utf8Message) {
  // The UTF-8 message is converted to the charset GetCharset reports before it is stored as an
  // error block.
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
  // A tag carries a handful of attributes, in reading order: a scan, which starts
  // after the last one found, as tags tend to be written with their required
  // attributes in the same order.
  std::size_t next = 0;
  // A circular scan from `next`: it wraps at the end, so an attribute written before the last one
  // found is still seen, and it looks at each attribute at most once per call. Example: with x, y
  // and id written in that order, the checks for x and then y each match on their first look.
  auto has = [&attributes, &next](std::string_view wanted) {
    const std::size_t n = attributes.size();
    for (std::size_t k = 0, i = next; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
      if (SameName(attributes[i].name, wanted)) {
        next = i + 1 == n ? 0 : i + 1;
        return true;
      }
    }
    return false;
  };
  // Only the first missing attribute is reported; the tag then yields that error block and nothing
  // else.
  for (std::string_view attribute : FindRequired(name)) {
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
  // Required attributes are checked above before any directive runs, which lets ApplyDirective
  // read "allow" and "target" without a null check. The copy is normalized because
  // FindAttributeView needs a sorted list.
  if (!name.empty() && name[0] == '&') {
    AttributeViews sorted = attributes;
    NormalizeAttributeViews(sorted);
    ApplyDirective(name, sorted);
    return false;
  }
  if (attributes.empty()) blocks_.Add(CScriptBlock::TYPE_TAG, GetLine(), name);
  else blocks_.Add(CScriptBlock::TYPE_TAG, GetLine(), name, attributes);
  return false;
}

void CKelParser::ApplyDirective(std::string_view name, const AttributeViews& attributes) {
  // Null when the directive lacks `key`; otherwise a pointer into the normalized list.
  auto value = [&](std::string_view key) -> const std::string_view* {
    const AttributeView* found = FindAttributeView(attributes, key);
    return found == nullptr ? nullptr : &found->value;
  };
  if (name == "&linetag") {
    // A nonzero leading number turns line tags on, using the first character of "prefix", or '\0'
    // when prefix is missing or empty.
    if (DecimalPrefix(*value("allow")) != 0) {
      const std::string_view* prefix = value("prefix");
      SetLineTags(true, prefix != nullptr && !prefix->empty() ? (*prefix)[0] : '\0');
    } else {
      SetLineTags(false, '\0');
    }
  } else if (name == "&autoinsert") {
    // A missing "command" stores an empty text, which clears that insertion.
    const std::string_view* command = value("command");
    std::string text = command != nullptr ? std::string(*command) : std::string();
    const std::string_view target = *value("target");
    // An unknown target changes no text, yet the line hooks below are still recomputed.
    if (target == "blankline") blankLineText_ = std::move(text);
    else if (target == "linehead") lineHeadText_ = std::move(text);
    else if (target == "lineend") lineEndText_ = std::move(text);
    // Line hooks stay on only while at least one insertion text is set.
    SetLineHooks(!blankLineText_.empty() || !lineHeadText_.empty() || !lineEndText_.empty());
  } else if (name == "&scpsupport") {
    const std::string_view* mode = value("mode");
    // &scpsupport is not in the required table. With no attributes at all it clears the
    // end-of-text commands, as mode "init" does. Here "add" and "addsp" are handled alike: each
    // adds the command, keyed by "char" when that is given.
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
    // Any other "&" name is reported, and the directive is otherwise ignored.
    ErrorMessage(script_messages::kUnknownPreprocessor);
  }
}

bool CKelParser::OnLineTag(std::string_view name, Arguments& arguments) {
  // Without a settings document no line tag can be named, so each one becomes an error.
  if (!tagSettings_) {
    ErrorMessage(script_messages::kLineTagWithoutSettings);
    return false;
  }
  // The section is the line tag's name and the keys are argument positions: a tag with two
  // arguments reads keys "0" and "1" to get its attribute names.
  std::vector<std::string> names(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    names[i] = tagSettings_->Get(std::string(name), std::to_string(i));
    // An empty name aborts the whole tag with one error, and no partial tag is recorded.
    if (names[i].empty()) {
      ErrorMessage(script_messages::kLineTagSettingMissing);
      return false;
    }
  }
  AttributeViews attributes;
  // The views point into `names`, which outlives the OnTag call below.
  for (std::size_t i = 0; i < arguments.size(); ++i) attributes.push_back({names[i], arguments[i]});
  NormalizeAttributeViews(attributes);
  // Goes through OnTag, so required attributes and "&" directives apply to line tags as well.
  return OnTag(name, attributes);
}

// Insertion texts are copied before parsing: a directive inside one may replace it.
bool CKelParser::OnBlankLine() {
  if (!blankLineText_.empty()) ParseInPlace(std::string(blankLineText_));
  return false;
}

bool CKelParser::OnLineHead(std::size_t) {
  // The offset is not used; the same text is parsed at every line head.
  if (!lineHeadText_.empty()) ParseInPlace(std::string(lineHeadText_));
  return false;
}

bool CKelParser::OnLineEnd(std::size_t) {
  if (!lineEndText_.empty()) ParseInPlace(std::string(lineEndText_));
  return false;
}

}  // namespace virelle
