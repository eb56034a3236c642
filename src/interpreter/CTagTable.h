#pragma once
// The fixed table of tag names the interpreter dispatches on, and the handlers
// registered for them. Names are compared exactly; the table order is the
// dispatch order (no name occurs twice, so an exact lookup is equivalent).
//
// Subsystems register their handlers into an interpreter's table from their own
// folders (see CMainScript::Tags()); a name without a handler does nothing.
#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace virelle {

class CMainScript;
class CScriptBlock;

// A tag handler receives the interpreter, the tag (a copy whose "$" values are
// already evaluated) and the replay flag; it returns true when the frame ends.
using TagHandler = std::function<bool(CMainScript& script, const CScriptBlock& tag, bool replay)>;

class CTagTable {
 public:
  static constexpr int kCount = 129;

  // True when `name` is one of the table's names (exact, case-sensitive).
  static bool IsTag(std::string_view name);
  // Every name in dispatch order.
  static const std::vector<std::string_view>& Names();
  // Position of `name` in the table, or -1.
  static int IndexOf(std::string_view name);

  // Installs `handler` for `name`; returns true on failure (name not in the table).
  bool Register(std::string_view name, TagHandler handler);
  // Installs `handler` for every name of the table for which `select` holds
  // (e.g. the names beginning with "seton"); returns the count installed.
  int RegisterEach(const std::function<bool(std::string_view)>& select, const TagHandler& handler);
  // The handler of table position `index`, or null when none is registered.
  const TagHandler* Handler(int index) const;

 private:
  std::array<TagHandler, kCount> m_handlers;
};

}  // namespace virelle
