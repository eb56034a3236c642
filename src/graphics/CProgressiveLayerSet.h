/*
 * Adds the ILayer interface to a layer-tree node. layers_ mirrors the base's two page slots: for a
 * layer node each entry points at the same object as the page in that slot. ILayer getters read
 * the front slot, and setters write the front layer and, after a split, the back one, the same way
 * the base treats page properties. Overrides of the copy, split and flip hooks keep layers_
 * aligned with the pages.
 */
#pragma once
// A layer tree node that is also an ILayer: for image-layer nodes the ILayer calls
// reach the page layers; for other kinds getters return 0 or empty and setters do nothing.
#include "graphics/CProgressiveDisplayObjectSet.h"
#include "graphics/ILayer.h"

namespace virelle {

class CProgressiveLayerSet : public CProgressiveDisplayObjectSet, public ILayer {
 public:
  // A group node: the base default constructor makes a holder page, and layers_ stays empty.
  CProgressiveLayerSet() = default;
  explicit CProgressiveLayerSet(std::shared_ptr<ILayer> layer);
  // A wrapped display object (kind 1).
  explicit CProgressiveLayerSet(std::shared_ptr<IDisplayObject> object);

  std::shared_ptr<ISurface> GetSurface() const override { return FrontLayer() ? FrontLayer()->GetSurface() : nullptr; }
  std::shared_ptr<ISurface> GetMask() const override { return FrontLayer() ? FrontLayer()->GetMask() : nullptr; }
  int GetClickableThreshold() const override { return FrontLayer() ? FrontLayer()->GetClickableThreshold() : 0; }
  bool GetDraggable() const override { return FrontLayer() && FrontLayer()->GetDraggable(); }
  // kNone is static, so the returned reference stays valid when there is no front layer.
  const LayerHandler& GetOnClick() const override { return FrontLayer() ? FrontLayer()->GetOnClick() : kNone; }
  const LayerHandler& GetOnRollover() const override { return FrontLayer() ? FrontLayer()->GetOnRollover() : kNone; }
  const LayerHandler& GetOnRollout() const override { return FrontLayer() ? FrontLayer()->GetOnRollout() : kNone; }
  const LayerHandler& GetOnDragIn() const override { return FrontLayer() ? FrontLayer()->GetOnDragIn() : kNone; }
  const LayerHandler& GetOnDrag() const override { return FrontLayer() ? FrontLayer()->GetOnDrag() : kNone; }
  const LayerHandler& GetOnDragOut() const override { return FrontLayer() ? FrontLayer()->GetOnDragOut() : kNone; }
  // Surfaces and handlers reach each page layer; a node of another kind ignores them.
  void SetSurface(std::shared_ptr<ISurface> s) override { ForEachLayer([&](ILayer& l) { l.SetSurface(s); }); }
  void SetMask(std::shared_ptr<ISurface> m) override { ForEachLayer([&](ILayer& l) { l.SetMask(m); }); }
  void SetClickableThreshold(int v) override { ForEachLayer([v](ILayer& l) { l.SetClickableThreshold(v); }); }
  void SetDraggable(bool v) override { ForEachLayer([v](ILayer& l) { l.SetDraggable(v); }); }
  void SetOnClick(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnClick(h); }); }
  void ClearOnClick() override { ForEachLayer([](ILayer& l) { l.ClearOnClick(); }); }
  void SetOnRollover(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnRollover(h); }); }
  void ClearOnRollover() override { ForEachLayer([](ILayer& l) { l.ClearOnRollover(); }); }
  void SetOnRollout(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnRollout(h); }); }
  void ClearOnRollout() override { ForEachLayer([](ILayer& l) { l.ClearOnRollout(); }); }
  void SetOnDragIn(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnDragIn(h); }); }
  void ClearOnDragIn() override { ForEachLayer([](ILayer& l) { l.ClearOnDragIn(); }); }
  void SetOnDrag(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnDrag(h); }); }
  void ClearOnDrag() override { ForEachLayer([](ILayer& l) { l.ClearOnDrag(); }); }
  void SetOnDragOut(LayerHandler h) override { ForEachLayer([&](ILayer& l) { l.SetOnDragOut(h); }); }
  void ClearOnDragOut() override { ForEachLayer([](ILayer& l) { l.ClearOnDragOut(); }); }

  // The page layers of an image-layer node; empty for other kinds.
  std::shared_ptr<ILayer> GetFrontLayer() const { return layers_[FrontPageIndex()]; }
  std::shared_ptr<ILayer> GetBackLayer() const { return layers_[BackPageIndex()]; }

 protected:
  NodePtr CreateEmpty() const override { return std::make_shared<CProgressiveLayerSet>(); }
  void CopyNodeStateTo(CProgressiveDisplayObjectSet& to) const override;
  void OnBackPageSplit() override;

 public:
  void Flip() override;

 protected:

 private:
  static const LayerHandler kNone;
  ILayer* FrontLayer() const { return layers_[FrontPageIndex()].get(); }
  template <typename Fn>
  void ForEachLayer(Fn fn) {
    // Kind is checked first; a slot can still be empty, so each is tested before the call.
    if (GetKind() != NODE_LAYER) return;
    if (layers_[FrontPageIndex()]) fn(*layers_[FrontPageIndex()]);
    // A separate back layer exists only after a split; otherwise the front call already covered
    // it.
    if (BackPageIndex() != FrontPageIndex() && layers_[BackPageIndex()]) fn(*layers_[BackPageIndex()]);
  }

  // Indexed by the base's page indices.
  std::shared_ptr<ILayer> layers_[2];
};

}  // namespace virelle
