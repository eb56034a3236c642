#pragma once
// The OpenGL entry points of the GL back end: OpenGL 2.1 with framebuffer objects.
// They are looked up through the window system once a context exists, never linked:
// a game that runs with the software back end loads no GL library at all.
// Only src/graphics/gl includes this.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// Every entry point the back end calls.
#define VIRELLE_GL_FUNCTIONS(X)                                                                          \
  X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer)      \
  X(glBindTexture) X(glBlendFunc) X(glCheckFramebufferStatus) X(glClear) X(glClearColor)                 \
  X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glDeleteFramebuffers) X(glDeleteProgram)     \
  X(glDeleteShader) X(glDeleteTextures) X(glDisable) X(glDrawArrays) X(glEnable)                         \
  X(glEnableVertexAttribArray) X(glFinish) X(glFramebufferTexture2D) X(glGenFramebuffers)                \
  X(glGenTextures) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv)       \
  X(glGetString) X(glGetUniformLocation) X(glLinkProgram) X(glPixelStorei) X(glReadPixels) X(glScissor)  \
  X(glShaderSource) X(glTexImage2D) X(glTexParameteri) X(glUniform1f) X(glUniform1i) X(glUniform4f)      \
  X(glUseProgram) X(glVertexAttribPointer) X(glViewport)

namespace virelle::gl {

#define VIRELLE_GL_DECLARE(name) extern decltype(&::name) p_##name;
VIRELLE_GL_FUNCTIONS(VIRELLE_GL_DECLARE)
#undef VIRELLE_GL_DECLARE

// Looks every entry point up with `lookup` (the window system's, for the current
// context); true when one is missing.
bool LoadFunctions(void* (*lookup)(const char*));

}  // namespace virelle::gl

// Calls in the back end go through the looked-up pointers (GlApi.cpp itself names
// the real declarations).
#ifndef VIRELLE_GL_NO_REDIRECT
#define glActiveTexture ::virelle::gl::p_glActiveTexture
#define glAttachShader ::virelle::gl::p_glAttachShader
#define glBindAttribLocation ::virelle::gl::p_glBindAttribLocation
#define glBindBuffer ::virelle::gl::p_glBindBuffer
#define glBindFramebuffer ::virelle::gl::p_glBindFramebuffer
#define glBindTexture ::virelle::gl::p_glBindTexture
#define glBlendFunc ::virelle::gl::p_glBlendFunc
#define glCheckFramebufferStatus ::virelle::gl::p_glCheckFramebufferStatus
#define glClear ::virelle::gl::p_glClear
#define glClearColor ::virelle::gl::p_glClearColor
#define glCompileShader ::virelle::gl::p_glCompileShader
#define glCreateProgram ::virelle::gl::p_glCreateProgram
#define glCreateShader ::virelle::gl::p_glCreateShader
#define glDeleteFramebuffers ::virelle::gl::p_glDeleteFramebuffers
#define glDeleteProgram ::virelle::gl::p_glDeleteProgram
#define glDeleteShader ::virelle::gl::p_glDeleteShader
#define glDeleteTextures ::virelle::gl::p_glDeleteTextures
#define glDisable ::virelle::gl::p_glDisable
#define glDrawArrays ::virelle::gl::p_glDrawArrays
#define glEnable ::virelle::gl::p_glEnable
#define glEnableVertexAttribArray ::virelle::gl::p_glEnableVertexAttribArray
#define glFinish ::virelle::gl::p_glFinish
#define glFramebufferTexture2D ::virelle::gl::p_glFramebufferTexture2D
#define glGenFramebuffers ::virelle::gl::p_glGenFramebuffers
#define glGenTextures ::virelle::gl::p_glGenTextures
#define glGetProgramInfoLog ::virelle::gl::p_glGetProgramInfoLog
#define glGetProgramiv ::virelle::gl::p_glGetProgramiv
#define glGetShaderInfoLog ::virelle::gl::p_glGetShaderInfoLog
#define glGetShaderiv ::virelle::gl::p_glGetShaderiv
#define glGetString ::virelle::gl::p_glGetString
#define glGetUniformLocation ::virelle::gl::p_glGetUniformLocation
#define glLinkProgram ::virelle::gl::p_glLinkProgram
#define glPixelStorei ::virelle::gl::p_glPixelStorei
#define glReadPixels ::virelle::gl::p_glReadPixels
#define glScissor ::virelle::gl::p_glScissor
#define glShaderSource ::virelle::gl::p_glShaderSource
#define glTexImage2D ::virelle::gl::p_glTexImage2D
#define glTexParameteri ::virelle::gl::p_glTexParameteri
#define glUniform1f ::virelle::gl::p_glUniform1f
#define glUniform1i ::virelle::gl::p_glUniform1i
#define glUniform4f ::virelle::gl::p_glUniform4f
#define glUseProgram ::virelle::gl::p_glUseProgram
#define glVertexAttribPointer ::virelle::gl::p_glVertexAttribPointer
#define glViewport ::virelle::gl::p_glViewport
#endif
