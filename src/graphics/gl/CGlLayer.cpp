/*
 * Turns one layer's image into a single GL quad each frame. BuildQuad gathers the surface and,
 * when that surface is not a GL one, a GL copy of it. For colour-key mode it also uses a keyed
 * copy, and it adds the mask if there is one. It then computes the four transformed corners with
 * their texture coordinates and picks the shading and blend for the layer mode. OnRender hands the
 * result to the renderer, and the copies stay cached in the layer between draws.
 */
#include "graphics/gl/CGlLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virelle {

std::shared_ptr<IDisplayObject> CGlLayer::Clone(bool copyState) const {
  auto copy = std::make_shared<CGlLayer>(renderer_);
  // The copy shares the renderer; the layer state is copied only when asked.
  if (copyState) CopyLayerStateTo(*copy);
  return copy;
}

std::shared_ptr<CGlSurface> CGlLayer::AsGlSurface(const std::shared_ptr<ISurface>& surface,
                                                  std::shared_ptr<CGlSurface>& copy) {
  if (auto gl = std::dynamic_pointer_cast<CGlSurface>(surface)) return gl;
  // The copy is made once and reused, and it is refilled on every call.
  if (!copy) copy = std::make_shared<CGlSurface>(renderer_);
  // Create returns true on failure, which leaves nothing to draw.
  if (copy->Create(surface->GetWidth(), surface->GetHeight(), surface->GetFormat(), 0)) return nullptr;
  const std::size_t pitch = static_cast<std::size_t>(copy->GetPitch());
  surface->Lock();
  for (int y = 0; y < surface->GetHeight(); ++y) {
    const std::uint8_t* from = surface->GetLine(y);
    std::uint8_t* to = copy->GetLine(y);
    if (from == nullptr || to == nullptr) break;
    std::memcpy(to, from, pitch);
  }
  surface->Unlock();
  return copy;
}

void CGlLayer::RebuildKeyed(CGlSurface& image) {
  if (!keyed_) keyed_ = std::make_shared<CGlSurface>(renderer_);
  keyedFrom_ = &image;
  // The source and its version are remembered so BuildQuad can tell when this copy is stale.
  keyedVersion_ = image.GetVersion();
  const int w = image.GetWidth(), h = image.GetHeight();
  // Only 4-byte pixels can be keyed; on failure the keyed copy is dropped, so BuildQuad draws
  // nothing and tries again on the next draw.
  if (image.GetBytesPerPixel() != 4 || keyed_->Create(w, h, PIXELFORMAT_A8R8G8B8, 0)) {
    keyed_.reset();
    return;
  }
  // Only the low 24 bits of the key count: 0x12FF00FF and 0xFF00FF both match pixel bytes FF 00
  // FF.
  const std::uint32_t key = static_cast<std::uint32_t>(GetKeyColor()) & 0xFFFFFFu;
  for (int y = 0; y < h; ++y) {
    // Called by qualified name, so the base CSurface GetLine runs without virtual dispatch.
    const std::uint8_t* s = image.CSurface::GetLine(y);
    std::uint8_t* d = keyed_->GetLine(y);
    if (s == nullptr || d == nullptr) break;
    for (int x = 0; x < w; ++x, s += 4, d += 4) {
      const std::uint32_t rgb = std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = rgb == key ? 0 : 255;
    }
  }
}

bool CGlLayer::BuildQuad(const CMatrix2D& world, float alpha, int flags, SGlQuad& q) {
  const std::shared_ptr<ISurface> surface = GetSurface();
  // An 8-bit alpha-only surface is never drawn as an image.
  if (!surface || surface->GetFormat() == PIXELFORMAT_A8) return false;
  std::shared_ptr<CGlSurface> image = AsGlSurface(surface, imageCopy_);
  if (!image) return false;
  const int mode = GetLayerMode();
  bool hasAlpha = image->GetFormat() == PIXELFORMAT_A8R8G8B8;
  if (mode == LAYERMODE_COLORKEY) {
    // Rebuilt when the key changed (flag bit 2), and for a new or rewritten image.
    if ((flags & CHANGE_COLORKEY) || !keyed_ || keyedFrom_ != image.get() || keyedVersion_ != image->GetVersion())
      RebuildKeyed(*image);
    // The key-changed flag is cleared on every colour-key draw, whether or not the rebuild
    // succeeded.
    ClearFlags(CHANGE_COLORKEY);
    if (!keyed_) return false;
    image = keyed_;
    hasAlpha = true;
  }
  std::shared_ptr<CGlSurface> mask;
  if (GetMask()) mask = AsGlSurface(GetMask(), maskCopy_);

  // The drawn part of the image: the clip when set, else all of it.
  const bool clipped = GetClip().GetWidth() != 0 && GetClip().GetHeight() != 0;
  const float sx = clipped ? float(GetClip().GetLeft()) : 0.0f;
  const float sy = clipped ? float(GetClip().GetTop()) : 0.0f;
  const float w = float(GetWidth()), h = float(GetHeight());
  const float local[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const float tw = float(image->GetTextureWidth()), th = float(image->GetTextureHeight());
  const float mw = mask ? float(mask->GetTextureWidth()) : 1.0f, mh = mask ? float(mask->GetTextureHeight()) : 1.0f;
  for (int i = 0; i < 4; ++i) {
    SGlVertex& v = q.corners[i];
    // GL samples at pixel centres already: the corners go where the matrix puts them.
    world.TransformPoint(local[i][0], local[i][1], v.x, v.y);
    // Texture coordinates are divided by the texture size, which can exceed the image. The right
    // edge of a 100-pixel-wide image in a 128-wide texture is 100/128 = 0.78125, and a clip
    // starting at 10 moves the left edge to 10/128.
    v.u = (sx + local[i][0]) / tw;
    v.v = (sy + local[i][1]) / th;
    // The mask is sampled at the same pixel positions, so mask pixel (x, y) covers image pixel (x,
    // y).
    v.u2 = (sx + local[i][0]) / mw;
    v.v2 = (sy + local[i][1]) / mh;
  }

  // The 0 to 255 alpha is rounded and clamped: 127.6 gives 128, an opacity of about 0.502.
  const int o = std::clamp(static_cast<int>(std::floor(alpha + 0.5f)), 0, 255);
  q.opacity = float(o) / 255.0f;
  q.image = std::move(image);
  q.mask = std::move(mask);
  q.opaqueImage = !hasAlpha;
  q.linear = world.HasLinearPart();
  // Blending can be skipped only for a fully opaque image with no alpha channel and no mask.
  const bool partial = o != 255 || hasAlpha || q.mask;
  switch (mode) {
    case LAYERMODE_ADD:
      q.shade = SGlQuad::SHADE_ALPHA;
      q.blend = SGlQuad::BLEND_ADD;
      break;
    case LAYERMODE_MULTIPLY:
      // Colour fades to white as alpha falls, so transparent parts multiply by white and leave the
      // background unchanged.
      q.shade = SGlQuad::SHADE_TO_WHITE;
      q.blend = SGlQuad::BLEND_MULTIPLY;
      break;
    case LAYERMODE_SCREEN:
      // Colour fades to black as alpha falls, so transparent parts screen with black and add
      // nothing.
      q.shade = SGlQuad::SHADE_TO_BLACK;
      q.blend = SGlQuad::BLEND_SCREEN;
      break;
    default:
      q.shade = SGlQuad::SHADE_ALPHA;
      q.blend = partial ? SGlQuad::BLEND_ALPHA : SGlQuad::BLEND_NONE;
      break;
  }
  return true;
}

void CGlLayer::OnRender(const CMatrix2D& world, float alpha, int flags) {
  // Without a renderer, nothing is drawn.
  if (!renderer_) return;
  SGlQuad quad;
  if (BuildQuad(world, alpha, flags, quad)) renderer_->DrawQuad(std::move(quad));
}

}  // namespace virelle
