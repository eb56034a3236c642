#pragma once
// Registers the moving-picture tags: "anime" (flipbooks), "animedel", and
// "video" (a .mja movie layer with "id", a full-window movie without).
#include "graphics/CFullWindowVideo.h"
#include "graphics/CGraphicsContext.h"

namespace virelle {

class CMainScript;

// `video` plays the full-window movies (null: the tag without "id" only logs).
// Register after the graphics tags ("animedel" runs the "lydel" handler).
void RegisterMovieTags(CMainScript& script, CGraphicsContext& context, CFullWindowVideo* video);

}  // namespace virelle
