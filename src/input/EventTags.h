#pragma once
// The event tags: handlers on layers (click, roll-over, roll-out, drag-in, drag,
// drag-out), on keys ("setonpush") and on the interpreter's state changes (auto
// mode, skips, hiding, backlog, screen direction), with their "delon" pairs.
#include "graphics/CGraphicsContext.h"

namespace virelle {

class CMainScript;

// `context` must outlive `script`.
void RegisterEventTags(CMainScript& script, CGraphicsContext& context);

}  // namespace virelle
