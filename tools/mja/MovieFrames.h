#pragma once
// Reads a movie with FFmpeg into an .mja writer.
#include <memory>
#include <string>

#include "graphics/MjaWriter.h"

namespace virelle {

// Decodes every picture of `path`; with `fps` > 0 the pictures due at that rate
// are taken, else every picture at the movie's own rate. Returns the exit status
// (0, or 1 with a message on standard error).
int MakeFromMovie(const std::string& path, int fps, bool alpha, int quality, std::unique_ptr<CMjaWriter>& writer);

}  // namespace virelle
