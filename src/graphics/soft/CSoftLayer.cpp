#include "graphics/soft/CSoftLayer.h"

#include <algorithm>
#include <cmath>

#include "graphics/soft/SoftBlend.h"
#include "graphics/soft/SoftTransform.h"

namespace virelle {

std::shared_ptr<IDisplayObject> CSoftLayer::Clone(bool copyState) const {
  auto copy = std::make_shared<CSoftLayer>(renderer_);
  if (copyState) CopyLayerStateTo(*copy);
  return copy;
}

void CSoftLayer::RebuildTransformed(const CMatrix2D& world, int flags, bool smooth) {
  std::shared_ptr<ISurface> surface = GetSurface();
  if (!surface || GetXScale() <= 0 || GetYScale() <= 0 || GetAlpha() <= 0 || !GetVisible()) return;
  const bool clipped = HasClip();
  const int w = GetWidth();
  const int h = GetHeight();
  if (boundsDirty_ || (flags & CHANGE_SHAPE)) {
    bounds_ = soft::TransformedBounds(world, w, h);
    boundsDirty_ = false;
  }
  if (!(flags & CHANGE_SHAPE) && transformed_) return;
  const bool linear = world.HasLinearPart();
  if (!linear && !clipped && !GetMask()) {
    transformed_ = surface;
    return;
  }
  transformed_.reset();
  const int format = surface->GetFormat();
  if (format != PIXELFORMAT_X8R8G8B8 && format != PIXELFORMAT_A8R8G8B8) return;

  // The sampled area is the clip, cut to the image so no read leaves it.
  soft::TransformSource source;
  source.image = surface.get();
  source.mask = GetMask().get();
  const int ax = clipped ? GetClip().GetLeft() : 0;
  const int ay = clipped ? GetClip().GetTop() : 0;
  const int left = std::max(ax, 0), top = std::max(ay, 0);
  const int right = std::min(ax + w, surface->GetWidth()), bottom = std::min(ay + h, surface->GetHeight());
  source.area = CRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0), true);
  // The inverse maps screen positions into the clip; shift them to the area's origin.
  CMatrix2D inverse;
  inverse.Copy(GetInverseWorldMatrix());
  inverse.tx += static_cast<float>(ax - left);
  inverse.ty += static_cast<float>(ay - top);

  // A copy without a linear part or mask, whose area covers the clip, has no outside
  // pixels: a 24-bit image may stay opaque. Otherwise the copy carries alpha, so the
  // corners of a rotated 24-bit layer are transparent, not black.
  const bool covers = right - left == w && bottom - top == h;
  const bool keepOpaque = format == PIXELFORMAT_X8R8G8B8 && !linear && !source.mask && covers;
  // The previous copy's buffer is reused when nothing else holds that copy.
  std::shared_ptr<CSurface> copy = copy_.use_count() == 1 ? copy_ : std::make_shared<CSurface>();
  copy_.reset();
  if (soft::BuildTransformedCopy(source, inverse, bounds_, smooth && linear, keepOpaque, *copy)) return;
  copy_ = copy;
  transformed_ = copy;
}

void CSoftLayer::OnRender(const CMatrix2D& world, float alpha, int flags) {
  if (!GetSurface() || !renderer_) return;
  RebuildTransformed(world, flags, true);
  std::shared_ptr<ISurface> source = transformed_;
  if (!source || source->GetFormat() == PIXELFORMAT_A8) return;
  ISurface& target = renderer_->GetDrawTarget();
  if (target.GetBytesPerPixel() != 4) return;

  // The copy may be a pixel smaller than the bounds after a fractional move.
  const int x0 = std::max(bounds_.GetLeft(), 0);
  const int y0 = std::max(bounds_.GetTop(), 0);
  const int x1 = std::min({bounds_.GetRight() + 1, target.GetWidth(), bounds_.GetLeft() + source->GetWidth()});
  const int y1 = std::min({bounds_.GetBottom() + 1, target.GetHeight(), bounds_.GetTop() + source->GetHeight()});
  if (x0 >= x1 || y0 >= y1) return;

  const int o = std::clamp(static_cast<int>(std::floor(alpha + 0.5f)), 0, 255);
  const int mode = GetLayerMode();
  // A copy built from a 24-bit image without a mask carries alpha only to mark the
  // pixels outside the image: it blends as 24-bit with those pixels skipped.
  const bool skipOutside = source->GetFormat() == PIXELFORMAT_A8R8G8B8 &&
                           GetSurface()->GetFormat() == PIXELFORMAT_X8R8G8B8 && !GetMask();
  const bool withAlpha = source->GetFormat() == PIXELFORMAT_A8R8G8B8 && !skipOutside;
  const std::uint32_t key = static_cast<std::uint32_t>(GetKeyColor());
  target.Lock();
  source->Lock();
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* d = target.GetLine(y);
    const std::uint8_t* s = source->GetLine(y - bounds_.GetTop());
    if (d == nullptr || s == nullptr) break;
    d += static_cast<std::size_t>(x0) * 4;
    s += static_cast<std::size_t>(x0 - bounds_.GetLeft()) * 4;
    const int n = x1 - x0;
    if (mode == LAYERMODE_COLORKEY) soft::BlendRowColorKey(d, s, n, o, key, skipOutside);
    else if (skipOutside) soft::BlendRow24(d, s, n, mode, o, true);
    else if (withAlpha) soft::BlendRow32(d, s, n, mode, o);
    else soft::BlendRow24(d, s, n, mode, o);
  }
  source->Unlock();
  target.Unlock();
}

}  // namespace virelle
