#pragma once
// The OpenGL entry points of the GL back end: OpenGL 2.1 with framebuffer objects,
// declared by the system headers and linked from libGL. Only src/graphics/gl includes this.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
