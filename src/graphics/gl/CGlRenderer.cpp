/*
 * Draws the engine's frames with OpenGL 2 through an SDL window. Between RenderStart and
 * RenderEnd, quads meant for the screen are only recorded. RenderEnd redraws and swaps only when
 * something calls for it: the list differs from the last one presented, the size or area changed,
 * a render target was touched, or too many frames in a row were skipped. Quads aimed at a
 * render-target surface are drawn at once into its framebuffer. A lost context is rebuilt at the
 * next RenderStart, and every create or destroy bumps a generation counter for surfaces to see.
 */
#include "graphics/gl/CGlRenderer.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "graphics/gl/CGlSurface.h"
#include "graphics/gl/GlApi.h"
#include "graphics/gl/GlMessages.h"

namespace virelle {
namespace {

// A redrawn frame at least this often, even when nothing changed, so a window the
// system damaged (covered, restored) shows its picture again.
constexpr int kMaxSkippedFrames = 30;

// Positions arrive in pixels; u_view.xy scales them and u_view.zw shifts them into clip space, and
// ExecuteQuad sets both for each draw.
constexpr const char* kVertexShader = R"(
uniform vec4 u_view;
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec2 a_uv2;
varying vec2 v_uv;
varying vec2 v_uv2;
void main() {
  gl_Position = vec4(a_pos * u_view.xy + u_view.zw, 0.0, 1.0);
  v_uv = a_uv;
  v_uv2 = a_uv2;
}
)";

// u_opaque forces alpha to 1 for images without alpha, and u_useMask multiplies in the mask's
// alpha. A u_shade above 1.5 scales the colour by alpha; between 0.5 and 1.5 it fades the colour
// toward white as alpha falls.
constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D u_image;
uniform sampler2D u_mask;
uniform float u_opacity;
uniform float u_opaque;
uniform float u_useMask;
uniform float u_shade;
varying vec2 v_uv;
varying vec2 v_uv2;
void main() {
  vec4 t = texture2D(u_image, v_uv);
  float a = mix(t.a, 1.0, u_opaque);
  if (u_useMask > 0.5) a *= texture2D(u_mask, v_uv2).a;
  a *= u_opacity;
  vec3 c = t.rgb;
  if (u_shade > 1.5) c *= a;
  else if (u_shade > 0.5) c = mix(vec3(1.0), c, a);
  gl_FragColor = vec4(c, a);
}
)";

// Fixed attribute slots, bound to the shader's names before linking so ExecuteQuad can use them
// without querying.
enum EAttribute : GLuint { kPos = 0, kUv = 1, kUv2 = 2 };

std::string ShaderLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // The reported length counts the terminating zero; a buffer of at least one byte keeps data()
  // valid when there is no log.
  std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  if (program) glGetProgramInfoLog(object, length, nullptr, log.data());
  else glGetShaderInfoLog(object, length, nullptr, log.data());
  // Going through c_str cuts the text at its first zero, so the terminator is not part of the
  // result.
  return log.c_str();
}

// On failure, returns 0 with the compiler log in error; the failed shader is deleted.
GLuint Compile(GLenum kind, const char* source, std::string& error) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = ShaderLog(shader, false);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (all == nullptr) return false;
  const std::size_t n = std::strlen(name);
  // Only whole names in the space-separated list count: "GL_ARB_foo" does not match inside
  // "GL_ARB_foo_bar". After each partial match the search restarts one character further on.
  for (const char* p = std::strstr(all, name); p != nullptr; p = std::strstr(p + 1, name)) {
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

}  // namespace

bool CGlRenderer::SRecorded::operator==(const SRecorded& o) const {
  const SGlQuad& a = quad;
  const SGlQuad& b = o.quad;
  // Images are compared by pointer and version, so the same surface drawn again after a rewrite
  // compares unequal; corners are compared bit for bit.
  return a.image == b.image && a.mask == b.mask && imageVersion == o.imageVersion && maskVersion == o.maskVersion &&
         std::memcmp(a.corners, b.corners, sizeof a.corners) == 0 && a.opacity == b.opacity && a.shade == b.shade &&
         a.blend == b.blend && a.linear == b.linear && a.opaqueImage == b.opaqueImage;
}

CGlRenderer::CGlRenderer() = default;

CGlRenderer::~CGlRenderer() { DestroyContext(); }

bool CGlRenderer::Init(const RenderWindow& window) {
  // A second Init drops the old context first, then checks that the window was made for OpenGL.
  DestroyContext();
  target_.reset();
  window_ = window.native;
  if (window_ == nullptr || (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_OPENGL) == 0) {
    Fail(msg::kGlNoWindow);
    window_ = nullptr;
    return true;
  }
  if (CreateContext()) return true;
  // Vsync when the driver offers it; a frame then waits for the display's refresh.
  SDL_GL_SetSwapInterval(1);
  return false;
}

bool CGlRenderer::CreateContext() {
  SDL_Window* window = static_cast<SDL_Window*>(window_);
  // Asks for a double-buffered 2.1 context; older drivers are rejected below by their version
  // string.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    Fail(std::string(msg::kGlContextFailed) + SDL_GetError());
    return true;
  }
  context_ = context;
  // The generation moves on for every new context, so GL objects made in an earlier context can be
  // told apart.
  ++generation_;
  // The context must be current before the function pointers are loaded and before any GL call.
  SDL_GL_MakeCurrent(window, context);
  if (gl::LoadFunctions(&SDL_GL_GetProcAddress)) {
    Fail(msg::kGlMissingFunctions);
    DestroyContext();
    return true;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  // Only the leading number is read: "3.0 Mesa" gives 3 and "2.1" gives 2; a string without a
  // number fails like a version that is too old.
  if (version == nullptr || std::sscanf(version, "%d", &major) != 1 || major < 2) {
    Fail(std::string(msg::kGlTooOld) + (version ? version : "nothing"));
    DestroyContext();
    return true;
  }
  powerOfTwo_ = false;  // OpenGL 2.0 samples textures of any size
  // Render targets need framebuffer objects, which are core from OpenGL 3 and come through the
  // extension on 2.x.
  framebuffers_ = major >= 3 || HasExtension("GL_ARB_framebuffer_object");
  if (BuildProgram()) {
    DestroyContext();
    return true;
  }
  UpdateDrawableSize();
  // The first frame of a new context is always presented.
  mustPresent_ = true;
  return false;
}

void CGlRenderer::DestroyContext() {
  if (context_ == nullptr) return;
  // The program is deleted while its context is still current, before the context is released.
  if (program_ != 0) glDeleteProgram(program_);
  program_ = 0;
  SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  // Every GL object of that context is gone; surfaces see the new generation.
  ++generation_;
}

bool CGlRenderer::RecreateContext() {
  if (window_ == nullptr) return true;
  DestroyContext();
  // Both lists are emptied so nothing recorded for the lost context is drawn or compared;
  // CreateContext also forces the next present.
  frame_.clear();
  presented_.clear();
  return CreateContext();
}

bool CGlRenderer::BuildProgram() {
  std::string error;
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
  // The fragment shader is compiled only when the vertex shader succeeded, so error holds the
  // first failure.
  GLuint fs = vs != 0 ? Compile(GL_FRAGMENT_SHADER, kFragmentShader, error) : 0;
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    Fail(std::string(msg::kGlShaderFailed) + error);
    return true;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, kPos, "a_pos");
  glBindAttribLocation(program, kUv, "a_uv");
  glBindAttribLocation(program, kUv2, "a_uv2");
  glLinkProgram(program);
  // The shaders are only flagged for deletion here; they stay alive as long as the program holds
  // them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    Fail(std::string(msg::kGlShaderFailed) + ShaderLog(program, true));
    glDeleteProgram(program);
    return true;
  }
  program_ = program;
  locView_ = glGetUniformLocation(program, "u_view");
  locImage_ = glGetUniformLocation(program, "u_image");
  locMask_ = glGetUniformLocation(program, "u_mask");
  locOpacity_ = glGetUniformLocation(program, "u_opacity");
  locOpaque_ = glGetUniformLocation(program, "u_opaque");
  locUseMask_ = glGetUniformLocation(program, "u_useMask");
  locShade_ = glGetUniformLocation(program, "u_shade");
  glUseProgram(program);
  // The samplers are fixed once: the image reads texture unit 0 and the mask unit 1, the units
  // ExecuteQuad binds.
  glUniform1i(locImage_, 0);
  glUniform1i(locMask_, 1);
  return false;
}

void CGlRenderer::UpdateDrawableSize() {
  int w = 0, h = 0;
  // SDL reports the drawable size in pixels, which can differ from the window size on high-density
  // displays; any change forces the next present.
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &w, &h);
  if (w != width_ || h != height_) mustPresent_ = true;
  width_ = w;
  height_ = h;
}

void CGlRenderer::SetScreenArea(int x, int y, int width, int height) {
  // Setting the same area again changes nothing and forces no redraw.
  if (x == areaX_ && y == areaY_ && width == areaW_ && height == areaH_) return;
  areaX_ = x;
  areaY_ = y;
  areaW_ = width;
  areaH_ = height;
  mustPresent_ = true;
}

void CGlRenderer::RenderStart() {
  frame_.clear();
  target_.reset();
  targetActivity_ = false;
  // After a lost context, each frame tries to build a new one until it succeeds.
  if (context_ == nullptr && window_ != nullptr) RecreateContext();  // try again after a lost context
  if (context_ != nullptr) UpdateDrawableSize();
}

void CGlRenderer::Clear() {
  target_.reset();
  frame_.clear();
}

void CGlRenderer::SetRenderTarget(std::shared_ptr<ISurface> surface) {
  auto* gl = dynamic_cast<CGlSurface*>(surface.get());
  // Only a GL surface made as a render target is accepted; anything else, or null, sends draws
  // back to the screen list.
  target_ = gl != nullptr && gl->IsRenderTarget() ? std::move(surface) : nullptr;
}

void CGlRenderer::DrawQuad(SGlQuad quad) {
  if (!quad.image) return;
  if (target_) {
    auto* target = static_cast<CGlSurface*>(target_.get());
    // Without a context or a framebuffer, the draw into the target is dropped.
    if (context_ == nullptr || target->Framebuffer() == 0) return;
    // Marks the frame so RenderEnd presents it even when the screen list matches the last one
    // presented.
    targetActivity_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    glViewport(0, 0, target->GetWidth(), target->GetHeight());
    glDisable(GL_SCISSOR_TEST);
    // No Y flip is applied: a target stores its top row first, like uploaded images.
    ExecuteQuad(quad, target->GetWidth(), target->GetHeight(), false);
    // Framebuffer 0 is bound again so the screen is the default for later GL calls.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target->MarkDrawn();
    return;
  }
  SRecorded r;
  // Versions are taken when the quad is recorded, so a later frame that draws a rewritten surface
  // carries a new version and differs from the presented list.
  r.imageVersion = quad.image->GetVersion();
  r.maskVersion = quad.mask ? quad.mask->GetVersion() : 0;
  r.quad = std::move(quad);
  frame_.push_back(std::move(r));
}

void CGlRenderer::FillTarget(CGlSurface& surface, std::uint32_t value) {
  if (context_ == nullptr || surface.Framebuffer() == 0) return;
  targetActivity_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, surface.Framebuffer());
  glDisable(GL_SCISSOR_TEST);
  // The value is ARGB, one byte each: 0x80FF0000 clears to red 1, green 0, blue 0 and alpha
  // 128/255, about 0.502.
  glClearColor(float((value >> 16) & 255) / 255.0f, float((value >> 8) & 255) / 255.0f, float(value & 255) / 255.0f,
               float(value >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  surface.MarkDrawn();
}

void CGlRenderer::ExecuteQuad(const SGlQuad& q, int targetWidth, int targetHeight, bool flipY) {
  const GLuint image = q.image->Texture();
  if (image == 0 || targetWidth <= 0 || targetHeight <= 0) return;
  const GLuint mask = q.mask ? q.mask->Texture() : 0;
  glUseProgram(program_);
  // Pixels to clip space. The screen's rows run downwards; a target's rows are stored
  // top row first, like uploaded images, so both sample the same way.
  const float sy = flipY ? -2.0f / float(targetHeight) : 2.0f / float(targetHeight);
  // x maps the same way in both cases: on an 800-pixel width, x 0 gives -1, 400 gives 0 and 800
  // gives 1.
  glUniform4f(locView_, 2.0f / float(targetWidth), sy, -1.0f, flipY ? 1.0f : -1.0f);
  glUniform1f(locOpacity_, q.opacity);
  glUniform1f(locOpaque_, q.opaqueImage ? 1.0f : 0.0f);
  glUniform1f(locUseMask_, mask != 0 ? 1.0f : 0.0f);
  glUniform1f(locShade_, float(q.shade));

  const GLint filter = q.linear ? GL_LINEAR : GL_NEAREST;
  glActiveTexture(GL_TEXTURE1);
  // Unit 1 is always rebound, to 0 when there is no mask, so no texture from an earlier quad stays
  // bound there.
  glBindTexture(GL_TEXTURE_2D, mask);
  if (mask != 0) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, image);
  // The quad's linear flag, set by the layer from its world matrix, picks smooth or nearest
  // sampling for both textures on every draw.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

  switch (q.blend) {
    case SGlQuad::BLEND_NONE: glDisable(GL_BLEND); break;
    // Add: the source times its alpha is added to the destination.
    case SGlQuad::BLEND_ADD: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    // Multiply: the destination is multiplied by the source colour. Source alpha plays no part
    // here, so transparency comes from the shading toward white.
    case SGlQuad::BLEND_MULTIPLY: glEnable(GL_BLEND); glBlendFunc(GL_ZERO, GL_SRC_COLOR); break;
    // Screen: the source times one minus the destination, plus the destination.
    case SGlQuad::BLEND_SCREEN: glEnable(GL_BLEND); glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE); break;
    // Every other blend, including BLEND_ALPHA, is ordinary alpha blending.
    default: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  }
  // Mirrored quads wind the other way; nothing is culled.
  glDisable(GL_CULL_FACE);

  const GLsizei stride = sizeof(SGlVertex);
  glEnableVertexAttribArray(kPos);
  glEnableVertexAttribArray(kUv);
  glEnableVertexAttribArray(kUv2);
  // No buffer object is bound, so the attribute pointers below address client memory inside q,
  // read during the draw call.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glVertexAttribPointer(kPos, 2, GL_FLOAT, GL_FALSE, stride, &q.corners[0].x);
  glVertexAttribPointer(kUv, 2, GL_FLOAT, GL_FALSE, stride, &q.corners[0].u);
  glVertexAttribPointer(kUv2, 2, GL_FLOAT, GL_FALSE, stride, &q.corners[0].u2);
  // A fan over the corners in the order the layer gives them, (0,0), (w,0), (w,h), (0,h), makes
  // two triangles.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void CGlRenderer::DrawScreen() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // The whole drawable is cleared to black first, so everything outside the area stays black.
  glClear(GL_COLOR_BUFFER_BIT);
  if (areaW_ > 0 && areaH_ > 0) {
    glEnable(GL_SCISSOR_TEST);
    // Scissor boxes count rows from the bottom.
    glScissor(areaX_, height_ - (areaY_ + areaH_), areaW_, areaH_);
  }
  for (const SRecorded& r : frame_) ExecuteQuad(r.quad, width_, height_, true);
  glDisable(GL_SCISSOR_TEST);
}

void CGlRenderer::RenderEnd() {
  target_.reset();
  if (context_ == nullptr) return;
  lastSkipped_ = false;
  // Skipping needs no pending present, no target drawing, fewer than 30 skips in a row and an
  // identical list, so after 30 skipped frames the 31st is drawn.
  if (!mustPresent_ && !targetActivity_ && skippedFrames_ < kMaxSkippedFrames && frame_ == presented_) {
    lastSkipped_ = true;
    ++skippedFrames_;
    return;
  }
  DrawScreen();
  SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
  // The presented list holds the quads' surfaces until the next present replaces it.
  presented_ = frame_;
  mustPresent_ = false;
  skippedFrames_ = 0;
}

void CGlRenderer::WaitIdle() {
  // glFinish blocks until the driver has run every command issued so far.
  if (context_ != nullptr) glFinish();
}

void CGlRenderer::Capture(ISurface& surface) {
  if (context_ == nullptr || width_ <= 0 || height_ <= 0) return;
  // The surface is made at the drawable's size in format 1; if Create returns true, the capture
  // ends with nothing copied.
  if (surface.Create(width_, height_, PIXELFORMAT_X8R8G8B8, 0)) return;
  // The back buffer holds nothing defined after a present: draw the frame again.
  DrawScreen();
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
  // Rows are width*4 bytes, always a multiple of 4, so this alignment adds no padding.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL_BGRA returns the bytes in blue, green, red, alpha order.
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  surface.Lock();
  const std::size_t pitch = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* to = surface.GetLine(y);
    if (to == nullptr) break;
    // GL rows run from the bottom: in a 720-row frame, surface row 0 comes from GL row 719.
    std::memcpy(to, rows.data() + static_cast<std::size_t>(height_ - 1 - y) * pitch, pitch);
  }
  surface.Unlock();
}

}  // namespace virelle
