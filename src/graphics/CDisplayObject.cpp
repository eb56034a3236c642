/*
 * Implements the shared behaviour of display objects: each setter stores a value and raises change
 * flags only when the value really changes, and UpdateOrRender turns those flags into work. It
 * keeps the parent matrix of the last pass. When that matrix or the object's own transform
 * changed, it rebuilds the world matrix from the parent and ApplyTransform, then hands the
 * combined alpha and the pass's flags to OnUpdate or OnRender. CHANGE_TRANSFORM is cleared once
 * the world matrix is rebuilt, CHANGE_SHAPE only after an actual draw.
 */
#include "graphics/CDisplayObject.h"

namespace virelle {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kMinAlpha = 1.1920929e-7f;  // 2^-23
}  // namespace

std::shared_ptr<IDisplayObject> CDisplayObject::Clone(bool copyState) const {
  auto copy = std::make_shared<CDisplayObject>();
  if (copyState) CopyStateTo(*copy);
  return copy;
}

void CDisplayObject::CopyStateTo(CDisplayObject& to) const {
  to.left_ = left_;
  to.top_ = top_;
  to.alpha_ = alpha_;
  to.anchorx_ = anchorx_;
  to.anchory_ = anchory_;
  to.xscale_ = xscale_;
  to.yscale_ = yscale_;
  to.rotate_ = rotate_;
  to.reversex_ = reversex_;
  to.reversey_ = reversey_;
  to.clip_ = clip_;
  to.layermode_ = layermode_;
  to.visible_ = visible_;
  to.flags_ = flags_;
  to.world_.Copy(world_);
  to.parent_.Copy(parent_);
}

int CDisplayObject::GetChangeFlags() const {
  // Flags read as zero while the object would not be drawn: hidden, fully transparent, or scaled
  // to zero or below.
  const bool drawn = xscale_ > 0 && yscale_ > 0 && alpha_ > 0 && visible_;
  return drawn ? flags_ : 0;
}

void CDisplayObject::SetLeft(int v) {
  if (v == left_) return;
  left_ = v;
  RaiseFlags(CHANGE_TRANSFORM);
}

void CDisplayObject::SetTop(int v) {
  if (v == top_) return;
  top_ = v;
  RaiseFlags(CHANGE_TRANSFORM);
}

void CDisplayObject::SetAnchorX(int v) {
  if (v == anchorx_) return;
  anchorx_ = v;
  RaiseFlags(CHANGE_TRANSFORM);
}

void CDisplayObject::SetAnchorY(int v) {
  if (v == anchory_) return;
  anchory_ = v;
  RaiseFlags(CHANGE_TRANSFORM);
}

void CDisplayObject::SetXScale(int v) {
  if (v == xscale_) return;
  xscale_ = v;
  RaiseFlags(CHANGE_TRANSFORM | CHANGE_SHAPE);
}

void CDisplayObject::SetYScale(int v) {
  if (v == yscale_) return;
  yscale_ = v;
  RaiseFlags(CHANGE_TRANSFORM | CHANGE_SHAPE);
}

void CDisplayObject::SetRotate(int v) {
  v %= 360;  // keeps the sign of the value: -450 -> -90
  if (v == rotate_) return;
  rotate_ = v;
  RaiseFlags(CHANGE_TRANSFORM | CHANGE_SHAPE);
}

void CDisplayObject::SetReverseX(bool v) {
  if (v == reversex_) return;
  reversex_ = v;
  RaiseFlags(CHANGE_TRANSFORM | CHANGE_SHAPE);
}

void CDisplayObject::SetReverseY(bool v) {
  if (v == reversey_) return;
  reversey_ = v;
  RaiseFlags(CHANGE_TRANSFORM | CHANGE_SHAPE);
}

void CDisplayObject::SetClip(const IRect& r) {
  if (clip_ == r) return;
  clip_ = r;
  RaiseFlags(CHANGE_SHAPE);
}

void CDisplayObject::SetLayerMode(int v) {
  if (v == layermode_) return;
  layermode_ = v;
  // Only switching to colour-key mode raises a flag; leaving it raises none.
  if (v == LAYERMODE_COLORKEY) RaiseFlags(CHANGE_COLORKEY);
}

// Angles are degrees (90 becomes π/2) and scales are 16.16 fixed point (0x8000 halves). The anchor
// shift comes before rotation, scale and mirroring and is undone after them, which makes the
// anchor the pivot.
void CDisplayObject::ApplyTransform(CMatrix2D& m) {
  m.Translate(static_cast<float>(left_), static_cast<float>(top_));
  m.Translate(static_cast<float>(anchorx_), static_cast<float>(anchory_));
  m.Rotate(static_cast<float>(rotate_) / 180.0f * kPi);
  m.Scale(static_cast<float>(xscale_) / 65536.0f, static_cast<float>(yscale_) / 65536.0f);
  if (reversex_) m.Scale(-1.0f, 1.0f);
  if (reversey_) m.Scale(1.0f, -1.0f);
  m.Translate(static_cast<float>(-anchorx_), static_cast<float>(-anchory_));
}

void CDisplayObject::UpdateOrRender(const CMatrix2D& parent, float parentAlpha, bool render) {
  if (xscale_ <= 0 || yscale_ <= 0) return;
  int f = flags_;
  // A parent that only moved adds CHANGE_TRANSFORM; one whose linear part (rotation or scale)
  // differs also adds CHANGE_SHAPE.
  if (!parent.Equals(parent_)) {
    f |= CHANGE_TRANSFORM;
    if (!parent.LinearEquals(parent_)) f |= CHANGE_SHAPE;
    parent_.Copy(parent);
  }
  if (f & CHANGE_TRANSFORM) {
    world_.Copy(parent);
    ApplyTransform(world_);
    ClearFlags(CHANGE_TRANSFORM);
  }
  if (!visible_) return;
  // alpha_ runs 0 to 255 and parentAlpha is on the same scale: 128 under 128 gives 64.25.
  const float a = static_cast<float>(alpha_) * parentAlpha / 255.0f;
  if (!render) {
    OnUpdate(world_, a, f);
    return;
  }
  // f is a local copy, so the callbacks still see CHANGE_TRANSFORM although it was cleared above.
  // An object too faint to draw keeps CHANGE_SHAPE for the pass that does draw it.
  if (a >= kMinAlpha) {
    OnRender(world_, a, f);
    ClearFlags(CHANGE_SHAPE);
  }
}

}  // namespace virelle
