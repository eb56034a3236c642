/*
 * Maps each fixed tag name to its position in kNames and keeps one optional handler per position.
 * IndexOf looks names up in a hash map built once from kNames, so IsTag, Register and Handler all
 * agree on the same index. Handlers are installed by Register or RegisterEach and fetched by
 * position through Handler, which yields null for an empty slot.
 */
#include "interpreter/CTagTable.h"

#include <string>
#include <unordered_map>

namespace virelle {

namespace {

// The order here fixes every index that IndexOf returns and Handler takes. Closing tags such as
// "/font" are separate names with positions of their own. The list cannot hold more than kCount
// names.
constexpr std::array<std::string_view, CTagTable::kCount> kNames = {
    "tag", "stop", "jump", "call", "return", "exit", "lua", "calllua", "debug", "debugprint",
    "debugreload", "dialog", "caption", "statusbar", "direction", "openbrowser", "keyconfig",
    "autosave", "rclick", "save", "load", "unison", "reset", "slider", "uidel", "wait", "rt",
    "rp", "scein", "sceout", "fontdefault", "fontinit", "font", "/font", "scetween",
    "prohibit", "ruby", "/ruby", "link", "/link", "linkreset", "linkenable", "linkdisable",
    "chgmsg", "/chgmsg", "writebacklog", "glyph", "ime", "automode", "skip", "hide", "backlog",
    "exec", "lyc", "lydel", "lyprop", "lyedit", "lytween", "lytweendel", "tweenset",
    "/tweenset", "anime", "animedel", "setonclick", "delonclick", "setonrollover",
    "delonrollover", "setonrollout", "delonrollout", "setondragin", "delondragin", "setondrag",
    "delondrag", "setondragout", "delondragout", "setonpush", "delonpush", "setonautomodein",
    "delonautomodein", "setonautomodeout", "delonautomodeout", "setoncommandskipin",
    "deloncommandskipin", "setoncommandskipout", "deloncommandskipout", "setoncontrolskipin",
    "deloncontrolskipin", "setoncontrolskipout", "deloncontrolskipout", "setonhidein",
    "delonhidein", "setonhideout", "delonhideout", "setonbacklogin", "delonbacklogin",
    "setonbacklogout", "delonbacklogout", "setondirchg", "delondirchg", "flip", "trans",
    "takess", "savess", "splay", "sfadein", "sfadeout", "sstop", "sxfade", "sfade", "seplay",
    "sefadein", "sefadeout", "sestop", "voice", "/voice", "video", "vibrate", "var", "if",
    "else", "elseif", "/if", "loop", "/loop", "file", "httpget", "httppost", "macroadd",
    "macrodel",
};

// The map is built on the first call as a function-local static. Its keys are views into kNames'
// string literals, which live for the whole program. Because emplace keeps the first entry, a
// repeated name would map to its first position.
const std::unordered_map<std::string_view, int>& IndexMap() {
  static const std::unordered_map<std::string_view, int> map = [] {
    std::unordered_map<std::string_view, int> m;
    for (int i = 0; i < CTagTable::kCount; ++i) m.emplace(kNames[i], i);
    return m;
  }();
  return map;
}

}  // namespace

// The match is exact and case-sensitive: "If" is not a tag.
bool CTagTable::IsTag(std::string_view name) { return IndexOf(name) >= 0; }

const std::vector<std::string_view>& CTagTable::Names() {
  // A vector copy of kNames is made once on the first call, and the returned reference stays valid
  // afterwards.
  static const std::vector<std::string_view> names(kNames.begin(), kNames.end());
  return names;
}

int CTagTable::IndexOf(std::string_view name) {
  const auto& map = IndexMap();
  auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

// The result is inverted: it returns true and drops the handler when the name is unknown, and
// false on success. Registering a name again replaces its handler.
bool CTagTable::Register(std::string_view name, TagHandler handler) {
  int index = IndexOf(name);
  if (index < 0) return true;
  m_handlers[index] = std::move(handler);
  return false;
}

// Every matching position gets its own copy of handler, replacing whatever was there. For example,
// a select of name.starts_with("delon") fills every "delon..." slot.
int CTagTable::RegisterEach(const std::function<bool(std::string_view)>& select, const TagHandler& handler) {
  int count = 0;
  for (int i = 0; i < kCount; ++i) {
    if (select(kNames[i])) {
      m_handlers[i] = handler;
      ++count;
    }
  }
  return count;
}

// An out-of-range index, such as the -1 that IndexOf returns, gives null, just as an empty
// std::function slot does.
const TagHandler* CTagTable::Handler(int index) const {
  if (index < 0 || index >= kCount || !m_handlers[index]) return nullptr;
  return &m_handlers[index];
}

}  // namespace virelle
