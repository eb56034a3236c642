/*
 * Declares the common display object: integer display properties with plain getters, setters that
 * raise change flags, and Update and Render, which both run UpdateOrRender. Subclasses supply
 * content through OnUpdate, OnRender and the size getters, which report zero here. Copying is
 * disabled; Clone and CopyStateTo make the copies.
 */
#pragma once
// The standard display object: stores the display properties, raises change flags
// and runs the shared body of the update and render passes. Subclasses draw in
// OnRender and react in OnUpdate.
#include "graphics/IDisplayObject.h"

namespace virelle {

class CDisplayObject : public virtual IDisplayObject {
 public:
  static constexpr int kUnitScale = 0x10000;  // 100 % in 16.16

  CDisplayObject() = default;
  // Copies go through Clone, which carries the flags and both cached matrices via CopyStateTo.
  CDisplayObject(const CDisplayObject&) = delete;
  CDisplayObject& operator=(const CDisplayObject&) = delete;

  int GetLeft() const override { return left_; }
  int GetTop() const override { return top_; }
  // With no content of its own there is no extent; CAnimationLayer overrides these with its first
  // frame's.
  int GetRight() const override { return 0; }
  int GetBottom() const override { return 0; }
  int GetWidth() const override { return 0; }
  int GetHeight() const override { return 0; }

  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;
  void Update(const CMatrix2D& parent, float parentAlpha) override { UpdateOrRender(parent, parentAlpha, false); }
  void Render(const CMatrix2D& parent, float parentAlpha) override { UpdateOrRender(parent, parentAlpha, true); }

  int GetAlpha() const override { return alpha_; }
  int GetAnchorX() const override { return anchorx_; }
  int GetAnchorY() const override { return anchory_; }
  int GetXScale() const override { return xscale_; }
  int GetYScale() const override { return yscale_; }
  int GetRotate() const override { return rotate_; }
  bool GetReverseX() const override { return reversex_; }
  bool GetReverseY() const override { return reversey_; }
  const IRect& GetClip() const override { return clip_; }
  int GetLayerMode() const override { return layermode_; }
  bool GetVisible() const override { return visible_; }
  int GetChangeFlags() const override;

  void SetLeft(int v) override;
  void SetTop(int v) override;
  // Alpha and visibility raise no flag: both are read afresh on every pass.
  void SetAlpha(int v) override { alpha_ = v; }
  void SetAnchorX(int v) override;
  void SetAnchorY(int v) override;
  void SetXScale(int v) override;
  void SetYScale(int v) override;
  void SetRotate(int v) override;
  void SetReverseX(bool v) override;
  void SetReverseY(bool v) override;
  void SetClip(const IRect& r) override;
  void SetLayerMode(int v) override;
  void SetVisible(bool v) override { visible_ = v; }

  const CMatrix2D& GetWorldMatrix() const { return world_; }
  // The stored flags regardless of visibility (GetChangeFlags hides them when not drawn).
  int GetStoredChangeFlags() const { return flags_; }

 protected:
  virtual void ApplyTransform(CMatrix2D& m);
  virtual void UpdateOrRender(const CMatrix2D& parent, float parentAlpha, bool render);
  virtual void OnUpdate(const CMatrix2D& /*world*/, float /*alpha*/, int /*flags*/) {}
  virtual void OnRender(const CMatrix2D& /*world*/, float /*alpha*/, int /*flags*/) {}

  // Copies every display property, the flags and both matrices into `to`.
  void CopyStateTo(CDisplayObject& to) const;
  void RaiseFlags(int bits) { flags_ |= bits; }
  void ClearFlags(int bits) { flags_ &= ~bits; }
  // A clip with zero width or height counts as no clip.
  bool HasClip() const { return clip_.GetWidth() != 0 && clip_.GetHeight() != 0; }

 private:
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t alpha_ = 255;
  std::int32_t anchorx_ = 0;
  std::int32_t anchory_ = 0;
  // Scales are 16.16 fixed point; zero or a negative value skips both passes entirely.
  std::int32_t xscale_ = kUnitScale;
  std::int32_t yscale_ = kUnitScale;
  // Degrees, kept between -360 and 360 (exclusive) by SetRotate.
  std::int32_t rotate_ = 0;
  bool reversex_ = false;
  bool reversey_ = false;
  CRect clip_;
  std::int32_t layermode_ = LAYERMODE_NORMAL;
  bool visible_ = true;
  // Starting with both flags set makes the first pass build world_ and draw as changed.
  std::int32_t flags_ = CHANGE_TRANSFORM | CHANGE_SHAPE;
  // world_ is the parent matrix times this object's transform; parent_ is the parent matrix of the
  // last pass, compared on each pass.
  CMatrix2D world_;
  CMatrix2D parent_;
};

}  // namespace virelle
