#pragma once
// Registers the layer, tween, transition and screenshot tags and the display
// queries of the var tag into an interpreter, and gives the interpreter its
// display host. Everything registered keeps the returned object alive.
#include <memory>

#include "graphics/CGraphicsContext.h"
#include "interpreter/IScriptServices.h"

namespace virelle {

class CMainScript;

// Installs the tags and var functions; returns the display host to hand to the
// interpreter's services. `context` must outlive `script`.
std::shared_ptr<IDisplayHost> RegisterGraphicsTags(CMainScript& script, CGraphicsContext& context);

}  // namespace virelle
