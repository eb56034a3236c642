/*
 * Implements the image layer: size from the clip or the surface, state copying for clones, surface
 * and mask checks, and per-frame pointer handling. ApplyTransform caches the inverse of the world
 * matrix. HitTestAt maps a pointer position through that inverse into surface pixels and, when a
 * clickable threshold is set, compares the pixel's top byte against it. CheckEvents runs after
 * each Update, compares the hit with pointerInside_ to find roll-over and roll-out edges, and
 * posts the handlers to CLayerEvents rather than calling them.
 */
#include "graphics/CLayer.h"

#include "graphics/CLayerEvents.h"

namespace virelle {

int CLayer::GetWidth() const {
  if (!surface_) return 0;
  return GetClip().GetWidth() != 0 ? GetClip().GetWidth() : surface_->GetWidth();
}

int CLayer::GetHeight() const {
  if (!surface_) return 0;
  return GetClip().GetHeight() != 0 ? GetClip().GetHeight() : surface_->GetHeight();
}

// Without copyState the result is a blank layer, and it is a plain CLayer in both cases.
std::shared_ptr<IDisplayObject> CLayer::Clone(bool copyState) const {
  auto copy = std::make_shared<CLayer>();
  if (copyState) CopyLayerStateTo(*copy);
  return copy;
}

void CLayer::CopyLayerStateTo(CLayer& to) const {
  CopyStateTo(to);
  // Surface, mask and transformed copy are shared pointers, so the clone shows the same images as
  // this layer.
  to.transformed_ = transformed_;
  to.bounds_ = bounds_;
  to.boundsDirty_ = boundsDirty_;
  to.surface_ = surface_;
  to.mask_ = mask_;
  to.keyColor_ = keyColor_;
  to.threshold_ = threshold_;
  to.draggable_ = draggable_;
  to.onClick_ = onClick_;
  to.onRollover_ = onRollover_;
  to.onRollout_ = onRollout_;
  to.onDragIn_ = onDragIn_;
  to.onDrag_ = onDrag_;
  to.onDragOut_ = onDragOut_;
  to.inverse_.Copy(inverse_);
  to.pointerInside_ = pointerInside_;
  to.dragOrigin_ = dragOrigin_;
  to.dragOffset_ = dragOffset_;
}

void CLayer::SetVisible(bool v) {
  // When a hidden layer with a roll-out handler becomes visible, pointerInside_ is sampled again,
  // so CheckEvents does not report an edge from a stale value.
  if (v && !GetVisible() && onRollout_) pointerInside_ = HitTest();
  CDisplayObject::SetVisible(v);
}

void CLayer::SetOnRollout(LayerHandler h) {
  // Installing the first roll-out handler on a visible, non-draggable layer samples the pointer
  // first, so a pointer that is already outside does not fire roll-out at once.
  if (GetVisible() && !draggable_ && !onRollout_) pointerInside_ = HitTest();
  onRollout_ = std::move(h);
}

void CLayer::SetSurface(std::shared_ptr<ISurface> surface) {
  // A new surface drops the mask, whose size must match the surface, and the transformed copy. The
  // flags make the next update rebuild the shape and the colour key.
  RaiseFlags(CHANGE_SHAPE | CHANGE_COLORKEY);
  surface_ = std::move(surface);
  mask_.reset();
  transformed_.reset();
}

void CLayer::SetMask(std::shared_ptr<ISurface> mask) {
  if (!mask) {
    mask_.reset();
    RaiseFlags(CHANGE_SHAPE);
    return;
  }
  // A mask is accepted only for a 32-bit colour surface, and only as an A8 surface of exactly the
  // same size. Any mismatch returns silently and keeps the old mask.
  if (!surface_) return;
  const int format = surface_->GetFormat();
  if (format != PIXELFORMAT_X8R8G8B8 && format != PIXELFORMAT_A8R8G8B8) return;
  if (mask->GetFormat() != PIXELFORMAT_A8) return;
  if (mask->GetWidth() != surface_->GetWidth() || mask->GetHeight() != surface_->GetHeight()) return;
  mask_ = std::move(mask);
  RaiseFlags(CHANGE_SHAPE);
}

void CLayer::SetKeyColor(int rgb) {
  if (rgb == keyColor_) return;
  keyColor_ = rgb;
  RaiseFlags(CHANGE_COLORKEY);
}

void CLayer::ApplyTransform(CMatrix2D& m) {
  CDisplayObject::ApplyTransform(m);
  // Caching the inverse here lets each hit test map the pointer with one multiply instead of
  // inverting per query.
  inverse_.Copy(m);
  inverse_.Invert();
  boundsDirty_ = true;
}

bool CLayer::HitTest() const {
  // A layer not yet placed by an update pass has no inverse matrix to test with.
  if (GetChangeFlags() & CHANGE_TRANSFORM) return false;
  const SPointerState& p = CLayerEvents::Pointer();
  return HitTestAt(p.x, p.y);
}

void CLayer::Update(const CMatrix2D& parent, float parentAlpha) {
  CDisplayObject::Update(parent, parentAlpha);
  CheckEvents();
}

void CLayer::CheckEvents() {
  if (!GetVisible()) return;
  // A layer with no handlers that is not draggable skips the hit test, and its pointerInside_ is
  // then left as it was.
  const bool handlers = onClick_ || onRollover_ || onRollout_ || onDragIn_ || onDrag_ || onDragOut_;
  if (!draggable_ && !handlers) return;
  const SPointerState& p = CLayerEvents::Pointer();
  const bool over = HitTestAt(p.x, p.y);
  // Clicks are suppressed on draggable layers, where the push starts a drag instead.
  if (onClick_ && over && !draggable_ && p.pushed) CLayerEvents::Post(onClick_);
  if (onRollover_ && over && !pointerInside_) CLayerEvents::Post(onRollover_);
  if (onRollout_ && !over && pointerInside_) CLayerEvents::Post(onRollout_);
  if (draggable_) {
    if (!IsDragging()) {
      if (over && p.pushed) {
        // At the start of a drag, the pointer position and the layer position are stored.
        // IsDragging is true while dragOrigin_ has an x other than -1.
        CLayerEvents::Post(onDragIn_);
        dragOrigin_ = CPoint(p.x, p.y);
        dragOffset_ = CPoint(GetLeft(), GetTop());
      }
    } else {
      // The move raises the transform flag, so this frame's drawing shows it.
      SetLeft(dragOffset_.GetLeft() + p.x - dragOrigin_.GetLeft());
      // Example: a drag started at pointer (100, 50) with the layer at (20, 30); with the pointer
      // now at (110, 45), the layer moves to (30, 25).
      SetTop(dragOffset_.GetTop() + p.y - dragOrigin_.GetTop());
      if (p.down) {
        CLayerEvents::Post(onDrag_);
      } else {
        CLayerEvents::Post(onDragOut_);
        // Setting the origin back to -1 ends the drag, so the next push can start a new one.
        dragOrigin_ = CPoint(-1, -1);
      }
    }
  }
  pointerInside_ = over;
}

bool CLayer::HitTestAt(int px, int py) const {
  float fx, fy;
  // Pixel centres are tested: pointer (px, py) is mapped as (px + 0.5, py + 0.5) into layer-local
  // coordinates.
  inverse_.TransformPoint(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f, fx, fy);
  // Truncated toward zero: positions between -1 and 0 count as column or row 0.
  // Far-away (or non-finite) positions are outside.
  if (!(fx > -1.0f && fy > -1.0f && fx < 1.0e9f && fy < 1.0e9f)) return false;
  int x = static_cast<int>(fx);
  int y = static_cast<int>(fy);
  if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
  // Local coordinates are relative to the clip, so the clip's origin is added to reach the surface
  // pixel.
  x += GetClip().GetLeft();
  y += GetClip().GetTop();
  // A threshold of 0 or below makes the whole rectangle clickable. Otherwise the top byte of the
  // pixel must reach the threshold; for example, 128 accepts 0x80FFFFFF and rejects 0x7FFFFFFF.
  if (threshold_ <= 0) return true;
  const std::uint32_t pixel = surface_->GetPixel(CPoint(x, y));
  return static_cast<int>(pixel >> 24) >= threshold_;
}

}  // namespace virelle
