#pragma once
// The UI object tags: "slider" builds a slider under an id, "uidel" removes the
// object of an id. The objects live in the graphics context's UI map, which the
// scene updates and draws after the layer tree.
#include "graphics/CGraphicsContext.h"

namespace virelle {

class CMainScript;

// `context` must outlive `script`.
void RegisterUITags(CMainScript& script, CGraphicsContext& context);

}  // namespace virelle
