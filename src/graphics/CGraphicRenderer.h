#pragma once
// The renderer the scene talks to: a list of back ends, of which the first whose
// Init succeeds becomes active. Everything else forwards to the active one.
#include <vector>

#include "graphics/IGraphicRenderer.h"
#include "graphics/ILayer.h"

namespace virelle {

class CGraphicRenderer : public IGraphicRenderer {
 public:
  bool Init(const RenderWindow& window) override;
  void RenderStart() override;
  void RenderEnd() override;
  void Clear() override;
  int GetWidth() const override;
  int GetHeight() const override;
  std::shared_ptr<ISurface> GetRenderTarget() const override;
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override;
  void Capture(ISurface& surface) override;

  // Appends a back end; true (refused) if any part is empty or the renderer is already listed.
  bool AddBackEnd(std::shared_ptr<IGraphicRenderer> renderer, std::shared_ptr<ISurfaceFactory> surfaces,
                  std::shared_ptr<ILayerFactory> layers);
  int GetActiveIndex() const { return active_; }
  std::shared_ptr<IGraphicRenderer> GetActiveRenderer() const;
  std::shared_ptr<ISurfaceFactory> GetSurfaceFactory() const;
  std::shared_ptr<ILayerFactory> GetLayerFactory() const;

 private:
  IGraphicRenderer* Active() const { return active_ < 0 ? nullptr : renderers_[active_].get(); }

  std::vector<std::shared_ptr<IGraphicRenderer>> renderers_;
  std::vector<std::shared_ptr<ISurfaceFactory>> surfaceFactories_;
  std::vector<std::shared_ptr<ILayerFactory>> layerFactories_;
  int active_ = -1;
};

}  // namespace virelle
