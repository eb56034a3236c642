#pragma once
// The software back end's layer: keeps a transformed copy of its image and blends
// that copy into the renderer's current target at integer positions.
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/soft/CSoftRenderer.h"

namespace virelle {

class CSoftLayer : public CLayer {
 public:
  explicit CSoftLayer(std::shared_ptr<CSoftRenderer> renderer) : renderer_(std::move(renderer)) {}

  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;
  void RebuildTransformed(const CMatrix2D& world, int flags, bool smooth) override;

 protected:
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  std::shared_ptr<CSoftRenderer> renderer_;
  std::shared_ptr<CSurface> copy_;  // the last transformed copy, whose buffer the next one reuses
};

class CSoftLayerFactory : public ILayerFactory {
 public:
  explicit CSoftLayerFactory(std::shared_ptr<CSoftRenderer> renderer) : renderer_(std::move(renderer)) {}
  std::shared_ptr<ILayer> Create() override { return std::make_shared<CSoftLayer>(renderer_); }

 private:
  std::shared_ptr<CSoftRenderer> renderer_;
};

}  // namespace virelle
