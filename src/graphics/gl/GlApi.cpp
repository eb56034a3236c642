// Defines one null pointer per listed GL entry point; the redirect is off so decltype(&::name)
// names the real declaration.
#define VIRELLE_GL_NO_REDIRECT 1
#include "graphics/gl/GlApi.h"

namespace virelle::gl {

#define VIRELLE_GL_DEFINE(name) decltype(&::name) p_##name = nullptr;
VIRELLE_GL_FUNCTIONS(VIRELLE_GL_DEFINE)
#undef VIRELLE_GL_DEFINE

bool LoadFunctions(void* (*lookup)(const char*)) {
  bool missing = false;
// Every name is still looked up after one fails; any null makes the result true.
#define VIRELLE_GL_LOAD(name)                                            \
  p_##name = reinterpret_cast<decltype(p_##name)>(lookup(#name));        \
  missing = missing || p_##name == nullptr;
  VIRELLE_GL_FUNCTIONS(VIRELLE_GL_LOAD)
#undef VIRELLE_GL_LOAD
  return missing;
}

}  // namespace virelle::gl
