#pragma once
// The software back end: the renderer is itself the 32-bit frame (format 1) that
// layers blend into. The window code presents it through the presenter callback
// (or reads the pixels directly in headless runs).
#include <functional>

#include "graphics/CSurface.h"
#include "graphics/IGraphicRenderer.h"

namespace virelle {

class CSoftRenderer : public CSurface, public IGraphicRenderer {
 public:
  using Presenter = std::function<void(CSurface& frame)>;

  // Allocates the frame at the window's client size. Fails only for sizes no surface can hold.
  bool Init(const RenderWindow& window) override;
  void RenderStart() override {}
  // Hands the frame to the presenter, if one is set.
  void RenderEnd() override;
  void Clear() override { CSurface::Clear(); }
  int GetWidth() const override { return CSurface::GetWidth(); }
  int GetHeight() const override { return CSurface::GetHeight(); }
  std::shared_ptr<ISurface> GetRenderTarget() const override { return target_; }
  void SetRenderTarget(std::shared_ptr<ISurface> surface) override { target_ = std::move(surface); }
  void Capture(ISurface& surface) override;

  void SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
  // Where layers draw now: the render target, or the frame itself.
  ISurface& GetDrawTarget() { return target_ ? *target_ : static_cast<ISurface&>(*this); }

 private:
  std::shared_ptr<ISurface> target_;
  Presenter presenter_;
};

}  // namespace virelle
