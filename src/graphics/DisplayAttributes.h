#pragma once
// Applies the common display attributes of a tag ("left", "top", "alpha", "anchorx",
// "anchory", "rotate", "xscale", "yscale", "reversex", "reversey", "visible", "clip",
// "layermode") to a display object. Absent attributes are left alone.
#include <map>
#include <string>

#include "graphics/IDisplayObject.h"
#include "script/CScriptBlock.h"

namespace virelle {

// Leading blanks, optional sign, decimal digits; anything else reads as 0.
int ParseDecimalPrefix(const std::string& text);
// Integer percent to 16.16: 100 -> 0x10000, 33 -> 0x547A, -50 -> -0x8000.
int PercentToFixed(int percent);
// "normal" 0, "add" 1, "multiply" 2, "screen" 4; -1 for any other name.
int LayerModeFromName(const std::string& name);

void ApplyDisplayAttributes(IDisplayObject& object, const CScriptBlock::Attributes& attributes);

}  // namespace virelle
