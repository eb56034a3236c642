/*
 * Keeps a surface's pixels in memory and mirrors them into an OpenGL texture: on plain surfaces
 * GetLine, Lock and Fill set dirty_ and bump version_, and Texture() uploads again only while
 * dirty_ is set. Render targets instead own a texture plus framebuffer on the GL side and no
 * pixels in memory. GL names carry the renderer's context generation, so after a new context they
 * are dropped undeleted and rebuilt on the next Texture() call.
 */
#include "graphics/gl/CGlSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/gl/CGlRenderer.h"
#include "graphics/gl/GlApi.h"

namespace virelle {
namespace {

// Smallest power of two not below n, starting at 2: 300 gives 512, 5 gives 8, and 0 or 1 give 2.
int PowerOfTwoFrom2(int n) {
  int p = 2;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

CGlSurface::CGlSurface(std::shared_ptr<CGlRenderer> renderer) : renderer_(std::move(renderer)) {}

CGlSurface::~CGlSurface() { ReleaseGl(); }

void CGlSurface::ReleaseGl() {
  // Names from an older generation died with their context, so they are only forgotten, never
  // passed to glDelete*.
  if (renderer_ && renderer_->IsReady() && generation_ == renderer_->GetGeneration()) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
  }
  framebuffer_ = 0;
  texture_ = 0;
}

bool CGlSurface::Create(int width, int height, int format, int options) {
  ReleaseGl();
  MarkChanged();
  textureWidth_ = textureHeight_ = 0;
  if (CSurface::Create(width, height, format, options)) return true;
  const bool pow2 = renderer_ && renderer_->RequiresPowerOfTwo();
  textureWidth_ = pow2 ? PowerOfTwoFrom2(width) : width;
  textureHeight_ = pow2 ? PowerOfTwoFrom2(height) : height;
  // Building the framebuffer now makes Create report a target the context cannot make, rather than
  // failing at the first draw.
  if (IsRenderTarget()) return Framebuffer() == 0;
  return false;
}

std::uint8_t* CGlSurface::GetLine(int y) {
  if (IsRenderTarget()) return nullptr;
  MarkChanged();
  return CSurface::GetLine(y);
}

std::uint32_t CGlSurface::GetPixel(const IPoint& point) {
  if (IsRenderTarget()) return 0xFFFFFFFFu;
  // Reading a pixel changes nothing: keep the texture as it is.
  const bool dirty = dirty_;
  const std::uint64_t version = version_;
  const std::uint32_t value = CSurface::GetPixel(point);
  dirty_ = dirty;
  version_ = version;
  return value;
}

void CGlSurface::Fill(std::uint32_t value) {
  if (IsRenderTarget()) {
    if (renderer_) renderer_->FillTarget(*this, value);
    return;
  }
  MarkChanged();
  CSurface::Fill(value);
}

unsigned int CGlSurface::Texture() {
  if (!renderer_ || !renderer_->IsReady() || GetWidth() <= 0 || GetHeight() <= 0) return 0;
  if (generation_ != renderer_->GetGeneration()) {
    // A new context: the old objects are gone with the old one.
    texture_ = framebuffer_ = 0;
    generation_ = renderer_->GetGeneration();
    dirty_ = true;
  }
  // A target rebuilt here after a context change starts empty; its old picture is not restored.
  if (IsRenderTarget()) {
    if (texture_ == 0 && CreateTargetObjects()) return 0;
    return texture_;
  }
  if (texture_ == 0) {
    glGenTextures(1, &texture_);
    dirty_ = true;
  }
  if (dirty_) Upload();
  return texture_;
}

unsigned int CGlSurface::Framebuffer() {
  if (!IsRenderTarget() || Texture() == 0) return 0;
  return framebuffer_;
}

void CGlSurface::Upload() {
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  const bool alphaOnly = GetFormat() == PIXELFORMAT_A8;
  const GLenum internal = alphaOnly ? GL_ALPHA : GL_RGBA;
  const GLenum layout = alphaOnly ? GL_ALPHA : GL_BGRA;
  // Block rows are textureWidth_ x bpp bytes with no row padding, e.g. 2 bytes for an A8 texture 2
  // wide, which the default 4-byte alignment would misread.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::uint8_t* pixels = CSurface::GetLine(0);
  const bool padded = textureWidth_ != GetWidth() || textureHeight_ != GetHeight();
  if (padded && pixels != nullptr) {
    // The padding of a power-of-two texture repeats the last column and row, so a
    // filtered edge looks as it does on an unpadded, clamped texture.
    const std::size_t bpp = static_cast<std::size_t>(GetBytesPerPixel());
    const std::size_t pitch = static_cast<std::size_t>(textureWidth_) * bpp;
    std::vector<std::uint8_t> block(pitch * static_cast<std::size_t>(textureHeight_));
    for (int y = 0; y < textureHeight_; ++y) {
      // Example: a 3x5 image in a 4x8 texture fills rows 5 to 7 from row 4 and column 3 from
      // column 2.
      const std::uint8_t* from = CSurface::GetLine(std::min(y, GetHeight() - 1));
      std::uint8_t* to = block.data() + static_cast<std::size_t>(y) * pitch;
      std::memcpy(to, from, static_cast<std::size_t>(GetPitch()));
      for (std::size_t x = static_cast<std::size_t>(GetWidth()); x < static_cast<std::size_t>(textureWidth_); ++x)
        std::memcpy(to + x * bpp, from + (static_cast<std::size_t>(GetWidth()) - 1) * bpp, bpp);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), textureWidth_, textureHeight_, 0, layout,
                 GL_UNSIGNED_BYTE, block.data());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), textureWidth_, textureHeight_, 0, layout,
                 GL_UNSIGNED_BYTE, pixels);
  }
  dirty_ = false;
}

bool CGlSurface::CreateTargetObjects() {
  // True means failure here: without framebuffer support no target can exist.
  if (!renderer_->SupportsRenderTargets()) return true;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A null pointer allocates the storage without contents; the clear below makes it transparent
  // black.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth_, textureHeight_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // Scissoring is switched off so a scissor left enabled elsewhere cannot limit the clear to
    // part of the target.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  dirty_ = false;
  // The picture became the empty one, so version_ moves even though nothing was uploaded.
  ++version_;
  if (!complete) {
    // Texture() has already set generation_ to the current one, so ReleaseGl deletes both objects
    // rather than just forgetting them.
    ReleaseGl();
    return true;
  }
  return false;
}

}  // namespace virelle
