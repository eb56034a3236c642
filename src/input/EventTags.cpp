/*
 * Registers the event tags in the interpreter's tag table. For each of the six layer events a
 * "seton"/"delon" pair finds a layer by id ("!" is the root) and sets or clears its handler; a set
 * handler passes a stored copy of the tag and its penetration flag to the interpreter's
 * LayerEvent. Unless replaying, every such tag is also appended under its id to the interpreter's
 * layer-event tag list. "setonpush" and "delonpush" keep one handler per key code, and each state
 * tag pair fills or empties one slot of the interpreter's global handler array. Every handler
 * returns false, so the interpreter goes on to the next block in the same frame.
 */
#include "input/EventTags.h"

#include <array>
#include <string_view>

#include "interpreter/CMainScript.h"
#include "graphics/DisplayAttributes.h"

namespace virelle {
namespace {

using Block = CScriptBlock;

// Layer events in their numbering: 0 click, 1 roll-over, 2 roll-out, 3 drag-in,
// 4 drag, 5 drag-out. Only the first two may be non-penetrating.
constexpr std::array<std::string_view, 6> kLayerEvents = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};

// The state handlers, in the interpreter's order.
constexpr std::array<std::string_view, CMainScript::kGlobalHandlerCount> kStateEvents = {
    "automodein", "automodeout", "commandskipin", "commandskipout", "controlskipin", "controlskipout",
    "hidein",     "hideout",     "backlogin",     "backlogout",     "dirchg"};

// The stored copy: a jump or call without a file stays in the script that set it.
// (Only with a label: a handler that names just a tag must not move the caret.)
Block HandlerCopy(CMainScript& script, const Block& tag) {
  Block copy = tag;
  if (!copy.Has("file") && copy.Has("label")) copy.attributes["file"] = script.Caret().file;
  return copy;
}

// An empty handler clears the event. Event numbers outside 0 to 4 all fall to drag-out.
void SetLayerHandler(ILayer& layer, int event, LayerHandler h) {
  switch (event) {
    case 0: h ? layer.SetOnClick(std::move(h)) : layer.ClearOnClick(); break;
    case 1: h ? layer.SetOnRollover(std::move(h)) : layer.ClearOnRollover(); break;
    case 2: h ? layer.SetOnRollout(std::move(h)) : layer.ClearOnRollout(); break;
    case 3: h ? layer.SetOnDragIn(std::move(h)) : layer.ClearOnDragIn(); break;
    case 4: h ? layer.SetOnDrag(std::move(h)) : layer.ClearOnDrag(); break;
    default: h ? layer.SetOnDragOut(std::move(h)) : layer.ClearOnDragOut(); break;
  }
}

void RegisterLayerEvent(CMainScript& script, CGraphicsContext& context, int event) {
  // One lambda serves both tags of an event; with set false the handler stays empty and the event
  // is cleared.
  auto run = [&context, event](CMainScript& s, const Block& tag, bool replay, bool set) {
    const std::string& id = tag.Get("id");
    // Without a root, or (below) with an id that names no layer, the tag does nothing and is not
    // recorded.
    if (!context.root) return false;
    auto layer = std::dynamic_pointer_cast<ILayer>(id == "!" ? context.root : context.root->Find(id));
    if (!layer) return false;
    LayerHandler handler;
    if (set) {
      // Events 2 to 5 are always penetrating; click and roll-over are only when "penetration" is
      // present and not "0". A non-penetrating one is run by LayerEvent at most once per frame.
      const bool penetration = event > 1 || (tag.Has("penetration") && tag.Get("penetration") != "0");
      CMainScript* interpreter = &s;
      // A tag run through Execute already has its "$" attributes evaluated, so the copy keeps the
      // values of the moment it was set.
      handler = [interpreter, event, penetration, copy = HandlerCopy(s, tag)] {
        interpreter->LayerEvent(event, penetration, copy);
      };
    }
    SetLayerHandler(*layer, event, std::move(handler));
    // Both "seton" and "delon" tags are recorded; replayed ones are not, so a replay does not add
    // entries again.
    if (!replay) s.LayerEventTags()[id].push_back(tag);
    return false;
  };
  const std::string name(kLayerEvents[std::size_t(event)]);
  // The tag names are the prefix plus the event, such as "setonclick" and "delonclick".
  script.Tags().Register("seton" + name, [run](CMainScript& s, const Block& t, bool r) { return run(s, t, r, true); });
  script.Tags().Register("delon" + name, [run](CMainScript& s, const Block& t, bool r) { return run(s, t, r, false); });
}

}  // namespace

void RegisterEventTags(CMainScript& script, CGraphicsContext& context) {
  for (int event = 0; event < int(kLayerEvents.size()); ++event) RegisterLayerEvent(script, context, event);

  CTagTable& tags = script.Tags();
  tags.Register("setonpush", [](CMainScript& s, const Block& tag, bool) {
    // A second "setonpush" for the same key replaces the first. The interpreter runs these in its
    // waits when the key is pushed, except in the timed wait.
    s.KeyHandlers()[ParseDecimalPrefix(tag.Get("key"))] = HandlerCopy(s, tag);
    return false;
  });
  tags.Register("delonpush", [](CMainScript& s, const Block& tag, bool) {
    s.KeyHandlers().erase(ParseDecimalPrefix(tag.Get("key")));
    return false;
  });
  for (int which = 0; which < int(kStateEvents.size()); ++which) {
    const std::string name(kStateEvents[std::size_t(which)]);
    tags.Register("seton" + name, [which](CMainScript& s, const Block& tag, bool) {
      s.GlobalEventHandler(which) = HandlerCopy(s, tag);
      return false;
    });
    tags.Register("delon" + name, [which](CMainScript& s, const Block&, bool) {
      // An empty block: RunHandler returns at once for a handler without a name.
      s.GlobalEventHandler(which) = Block();
      return false;
    });
  }
}

}  // namespace virelle
