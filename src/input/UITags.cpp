/*
 * Registers the UI object tags. "slider" copies only the attributes the tag has into a property
 * set, reads the named variable's current value and builds a callback that writes each slid value
 * back; a slider that Init rejects is logged at level 1 and not kept. "uidel" erases the object of
 * an id, doing nothing when the id is unknown.
 */
#include "input/UITags.h"

#include "graphics/DisplayAttributes.h"
#include "input/CUISlider.h"
#include "input/InputMessages.h"
#include "interpreter/CMainScript.h"
#include "variable/CKelVariables.h"

namespace virelle {

void RegisterUITags(CMainScript& script, CGraphicsContext& context) {
  CTagTable& tags = script.Tags();
  tags.Register("slider", [&context](CMainScript& s, const CScriptBlock& tag, bool) {
    CUISlider::Properties p;
    // Only present attributes are copied, so Init can tell a missing one from a zero.
    for (const char* key : {"x", "y", "width", "height", "var_min", "var_max"})
      if (tag.Has(key)) p.numbers[key] = ParseDecimalPrefix(tag.Get(key));
    for (const char* key : {"background_path", "controller_path"})
      if (tag.Has(key)) p.paths[key] = tag.Get(key);
    const std::string name = tag.Get("var_name");
    // Without "var_name" there is no "var_now" and no callback, so Init fails and the error is
    // logged.
    if (!name.empty()) {
      p.numbers["var_now"] = s.Variables().GetInt(name);
      CMainScript* interpreter = &s;
      p.onslide = [interpreter, name](int value) { interpreter->Variables().SetInt(name, value); };
    }
    auto slider = std::make_shared<CUISlider>(context);
    if (slider->Init(p)) {
      // The message is converted to the game's character set and logged with the tag's line.
      s.LogAt(1, tag.line, "[" + tag.name + "] " + s.Local(messages::kSliderParameters));
      return false;
    }
    // A new object under an existing id destroys the old one.
    context.uiObjects[tag.Get("id")] = std::move(slider);
    return false;
  });
  tags.Register("uidel", [&context](CMainScript&, const CScriptBlock& tag, bool) {
    context.uiObjects.erase(tag.Get("id"));
    return false;
  });
}

}  // namespace virelle
