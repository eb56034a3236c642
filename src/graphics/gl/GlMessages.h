/*
 * Error texts of the OpenGL back end; those ending in ": " or "offers " have a detail appended
 * after them.
 */
#pragma once
// Messages of the OpenGL back end (UTF-8).
namespace virelle::msg {

inline constexpr const char kGlNoWindow[] = "no OpenGL-capable window";
inline constexpr const char kGlContextFailed[] = "cannot create an OpenGL 2.1 context: ";
inline constexpr const char kGlMissingFunctions[] = "the OpenGL library lacks entry points the back end needs";
inline constexpr const char kGlTooOld[] = "OpenGL 2.0 or later is required, the context offers ";
inline constexpr const char kGlShaderFailed[] = "the layer shader does not build: ";
// A printf-style format whose %s takes the reason; it ends in a newline.
inline constexpr const char kGlFallback[] = "OpenGL back end unavailable (%s); drawing with the software renderer\n";

}  // namespace virelle::msg
