/*
 * Holds renderers and their surface and layer factories in three vectors kept at the same index.
 * Init makes active the first back end whose own Init succeeds, and every renderer call forwards
 * to it. Until then active_ is -1, so calls do nothing and queries give zero or null.
 */
#include "graphics/CGraphicRenderer.h"

#include <algorithm>

namespace virelle {

// Returns true when no back end starts, including when the list is empty.
bool CGraphicRenderer::Init(const RenderWindow& window) {
  for (std::size_t i = 0; i < renderers_.size(); ++i) {
    if (!renderers_[i]->Init(window)) {
      active_ = static_cast<int>(i);
      return false;
    }
  }
  return true;
}

void CGraphicRenderer::RenderStart() {
  if (auto* r = Active()) r->RenderStart();
}

void CGraphicRenderer::RenderEnd() {
  if (auto* r = Active()) r->RenderEnd();
}

void CGraphicRenderer::Clear() {
  if (auto* r = Active()) r->Clear();
}

int CGraphicRenderer::GetWidth() const { return Active() ? Active()->GetWidth() : 0; }

int CGraphicRenderer::GetHeight() const { return Active() ? Active()->GetHeight() : 0; }

std::shared_ptr<ISurface> CGraphicRenderer::GetRenderTarget() const {
  return Active() ? Active()->GetRenderTarget() : nullptr;
}

void CGraphicRenderer::SetRenderTarget(std::shared_ptr<ISurface> surface) {
  if (auto* r = Active()) r->SetRenderTarget(std::move(surface));
}

void CGraphicRenderer::Capture(ISurface& surface) {
  if (auto* r = Active()) r->Capture(surface);
}

bool CGraphicRenderer::AddBackEnd(std::shared_ptr<IGraphicRenderer> renderer, std::shared_ptr<ISurfaceFactory> surfaces,
                                  std::shared_ptr<ILayerFactory> layers) {
  if (!renderer || !surfaces || !layers) return true;
  // Duplicates are found by pointer identity, not by value.
  if (std::find(renderers_.begin(), renderers_.end(), renderer) != renderers_.end()) return true;
  // All three pushes happen together, keeping the indices aligned.
  renderers_.push_back(std::move(renderer));
  surfaceFactories_.push_back(std::move(surfaces));
  layerFactories_.push_back(std::move(layers));
  return false;
}

std::shared_ptr<IGraphicRenderer> CGraphicRenderer::GetActiveRenderer() const {
  // Null until Init has picked a back end.
  return active_ < 0 ? nullptr : renderers_[active_];
}

std::shared_ptr<ISurfaceFactory> CGraphicRenderer::GetSurfaceFactory() const {
  return active_ < 0 ? nullptr : surfaceFactories_[active_];
}

std::shared_ptr<ILayerFactory> CGraphicRenderer::GetLayerFactory() const {
  return active_ < 0 ? nullptr : layerFactories_[active_];
}

}  // namespace virelle
