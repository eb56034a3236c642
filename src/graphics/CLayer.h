#pragma once
// The image layer model shared by every back end: surface, mask, colour key,
// handlers, the inverse world matrix and the hit test. A back end derives from it
// and draws in OnRender; the software back end also keeps a transformed copy.
#include "graphics/CDisplayObject.h"
#include "graphics/ILayer.h"

namespace virelle {

class CLayer : public ILayer, public CDisplayObject {
 public:
  CLayer() = default;

  // Updates the transform, then checks the pointer events of this frame.
  void Update(const CMatrix2D& parent, float parentAlpha) override;

  // Extent of the drawn area: the clip size when a clip is set, else the surface size.
  int GetWidth() const override;
  int GetHeight() const override;
  int GetRight() const override { return GetSurface() ? GetLeft() + GetWidth() - 1 : 0; }
  int GetBottom() const override { return GetSurface() ? GetTop() + GetHeight() - 1 : 0; }
  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;
  void SetVisible(bool v) override;

  std::shared_ptr<ISurface> GetSurface() const override { return surface_; }
  std::shared_ptr<ISurface> GetMask() const override { return mask_; }
  int GetClickableThreshold() const override { return threshold_; }
  bool GetDraggable() const override { return draggable_; }
  const LayerHandler& GetOnClick() const override { return onClick_; }
  const LayerHandler& GetOnRollover() const override { return onRollover_; }
  const LayerHandler& GetOnRollout() const override { return onRollout_; }
  const LayerHandler& GetOnDragIn() const override { return onDragIn_; }
  const LayerHandler& GetOnDrag() const override { return onDrag_; }
  const LayerHandler& GetOnDragOut() const override { return onDragOut_; }
  void SetSurface(std::shared_ptr<ISurface> surface) override;
  void SetMask(std::shared_ptr<ISurface> mask) override;
  void SetClickableThreshold(int threshold) override { threshold_ = threshold; }
  void SetDraggable(bool draggable) override { draggable_ = draggable; }
  void SetOnClick(LayerHandler h) override { onClick_ = std::move(h); }
  void ClearOnClick() override { onClick_ = nullptr; }
  void SetOnRollover(LayerHandler h) override { onRollover_ = std::move(h); }
  void ClearOnRollover() override { onRollover_ = nullptr; }
  void SetOnRollout(LayerHandler h) override;
  void ClearOnRollout() override { onRollout_ = nullptr; }
  void SetOnDragIn(LayerHandler h) override { onDragIn_ = std::move(h); }
  void ClearOnDragIn() override { onDragIn_ = nullptr; }
  void SetOnDrag(LayerHandler h) override { onDrag_ = std::move(h); }
  void ClearOnDrag() override { onDrag_ = nullptr; }
  void SetOnDragOut(LayerHandler h) override { onDragOut_ = std::move(h); }
  void ClearOnDragOut() override { onDragOut_ = nullptr; }

  virtual std::shared_ptr<ISurface> GetTransformedSurface() const { return transformed_; }
  virtual int GetKeyColor() const { return keyColor_; }
  virtual void SetKeyColor(int rgb);
  // Software back end: refreshes the bounds and the transformed copy. No-op here.
  virtual void RebuildTransformed(const CMatrix2D& /*world*/, int /*flags*/, bool /*smooth*/) {}
  // Is the pointer over an opaque enough pixel of this layer?
  virtual bool HitTest() const;
  // The per-frame pointer check: posts the handlers that fire (CLayerEvents) and
  // moves the layer while it is dragged.
  virtual void CheckEvents();
  bool IsDragging() const { return dragOrigin_.GetLeft() != -1; }
  bool HitTestAt(int px, int py) const;

  const CMatrix2D& GetInverseWorldMatrix() const { return inverse_; }
  // Screen bounds of the transformed image (software back end).
  const CRect& GetBounds() const { return bounds_; }
  bool GetPointerInside() const { return pointerInside_; }
  void SetPointerInside(bool inside) { pointerInside_ = inside; }

 protected:
  void ApplyTransform(CMatrix2D& m) override;
  // Copies the layer fields (sharing surface, mask and transformed copy) into `to`.
  void CopyLayerStateTo(CLayer& to) const;

  std::shared_ptr<ISurface> transformed_;
  CRect bounds_;
  bool boundsDirty_ = false;

 private:
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ISurface> mask_;
  std::int32_t keyColor_ = 0;
  std::int32_t threshold_ = 0;
  bool draggable_ = false;
  LayerHandler onClick_, onRollover_, onRollout_, onDragIn_, onDrag_, onDragOut_;
  CMatrix2D inverse_;
  bool pointerInside_ = false;
  CPoint dragOrigin_{-1, -1};
  CPoint dragOffset_{0, 0};
};

class CLayerFactory : public ILayerFactory {
 public:
  std::shared_ptr<ILayer> Create() override { return std::make_shared<CLayer>(); }
};

}  // namespace virelle
