#include "app/CScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "file/CPackFile.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CTransition.h"
#include "graphics/GameFileReader.h"
#include "graphics/gl/CGlLayer.h"
#include "graphics/gl/GlMessages.h"
#include "graphics/soft/CSoftLayer.h"
#include "system/CDynamicVariables.h"
#include "text/CTextSystem.h"

namespace virelle {

bool CScene::Init(int width, int height, bool forceSoftware, void* nativeWindow) {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  if (!forceSoftware) {
    gl_ = std::make_shared<CGlRenderer>();
    renderer_.AddBackEnd(gl_, std::make_shared<CGlSurfaceFactory>(gl_), std::make_shared<CGlLayerFactory>(gl_));
  }
  soft_ = std::make_shared<CSoftRenderer>();
  renderer_.AddBackEnd(soft_, std::make_shared<CSurfaceFactory>(), std::make_shared<CSoftLayerFactory>(soft_));
  RenderWindow window;
  window.native = nativeWindow;
  window.width = width;
  window.height = height;
  if (renderer_.Init(window)) return true;
  softwareMode_ = renderer_.GetActiveRenderer() == soft_;
  if (gl_ && softwareMode_) {
    std::fprintf(stderr, msg::kGlFallback, gl_->GetLastError().c_str());
    gl_.reset();
  }
  files_ = std::make_shared<CKelPackFileFactory>();

  logicalWidth_ = dv.GetInt("ini.Width");
  logicalHeight_ = dv.GetInt("ini.Height");
  if (logicalWidth_ == 0) logicalWidth_ = renderer_.GetWidth();
  if (logicalHeight_ == 0) logicalHeight_ = renderer_.GetHeight();
  sideCut_ = dv.GetBool("ini.SideCut");
  Refit(renderer_.GetWidth(), renderer_.GetHeight());

  graphics_.layerFactory = renderer_.GetLayerFactory();
  graphics_.surfaceFactory = renderer_.GetSurfaceFactory();
  graphics_.loaders = std::make_shared<CGraphicLoaders>(MakeGameFileReader(files_));
  graphics_.loaders->AddLoader(std::make_unique<CPng>());
  graphics_.loaders->AddLoader(std::make_unique<CJpg>());
  graphics_.surfaces = std::make_shared<CSurfaceManager>(graphics_.surfaceFactory, graphics_.loaders);
  graphics_.root = std::make_shared<CKelLayer>();
  graphics_.renderer = &renderer_;
  graphics_.screenWidth = logicalWidth_;
  graphics_.screenHeight = logicalHeight_;
  InitGraphicsContext(graphics_);
  return false;
}

void CScene::Refit(int backBufferWidth, int backBufferHeight) {
  fit_ = CScreenFit::Compute(backBufferWidth, backBufferHeight, logicalWidth_, logicalHeight_, sideCut_);
  base_ = CMatrix2D();
  base_.Translate(fit_.offsetX, fit_.offsetY);
  base_.Scale(fit_.scale, fit_.scale);
  invalid_ = true;
  if (gl_) {
    // Drawing stays inside the fitted screen; the rest of the back buffer is the bars.
    const int x0 = std::max(0, int(std::lround(fit_.offsetX)));
    const int y0 = std::max(0, int(std::lround(fit_.offsetY)));
    const int x1 = std::min(backBufferWidth, int(std::lround(fit_.offsetX + float(logicalWidth_) * fit_.scale)));
    const int y1 = std::min(backBufferHeight, int(std::lround(fit_.offsetY + float(logicalHeight_) * fit_.scale)));
    gl_->SetScreenArea(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  }
}

void CScene::Update(std::uint32_t now) {
  (void)now;
  // Nothing on screen is updated (no layer events) while a transition runs.
  if (Transitioning()) return;
  // Layers check the pointer while they update, in the tree's order, and the
  // message layers outside the tree after it; what fired runs once all are done.
  CLayerEvents::SetPointer(pointer_);
  pointer_.pushed = false;
  if (graphics_.root) graphics_.root->Update(base_, 255.0f);
  UpdateWidgets();
  if (text_) text_->UpdateLayers(base_);
  CLayerEvents::RunPosted();
  // A clicked link runs its handler now, before the script's frame step.
  if (text_) text_->UpdateLinks();
}

void CScene::UpdateWidgets() {
  // A slider's callback may run a script change of the map: walk a copy.
  std::vector<std::shared_ptr<IDisplayObject>> widgets;
  for (const auto& [id, object] : graphics_.uiObjects) widgets.push_back(object);
  if (graphics_.textField) widgets.push_back(graphics_.textField);
  for (const auto& widget : widgets) widget->Update(base_, 255.0f);
}

void CScene::RenderWidgets() {
  for (const auto& [id, object] : graphics_.uiObjects) object->Render(base_, 255.0f);
  if (graphics_.textField) graphics_.textField->Render(base_, 255.0f);
}

bool CScene::HasMessageLayers() const { return text_ && text_->HasLayersToDraw(); }

bool CScene::CoveredByOpaqueBase() const {
  if (!graphics_.root || graphics_.root->GetFrontChildren().empty()) return false;
  const auto& bottom = graphics_.root->GetFrontChildren().begin()->second;
  auto layer = std::dynamic_pointer_cast<ILayer>(bottom->GetFrontPage());
  if (!layer) return false;
  std::shared_ptr<ISurface> surface = layer->GetSurface();
  const IRect& clip = layer->GetClip();
  return surface && !layer->GetMask() && surface->GetFormat() == PIXELFORMAT_X8R8G8B8 && layer->GetVisible() &&
         layer->GetAlpha() == 255 && layer->GetLayerMode() == 0 && layer->GetRotate() == 0 &&
         layer->GetXScale() == CDisplayObject::kUnitScale && layer->GetYScale() == CDisplayObject::kUnitScale &&
         !layer->GetReverseX() && !layer->GetReverseY() && layer->GetAnchorX() == 0 && layer->GetAnchorY() == 0 &&
         clip.GetWidth() == 0 && clip.GetHeight() == 0 && layer->GetLeft() <= 0 && layer->GetTop() <= 0 &&
         layer->GetLeft() + surface->GetWidth() >= logicalWidth_ &&
         layer->GetTop() + surface->GetHeight() >= logicalHeight_;
}

bool CScene::Render(bool unchanged) {
  const bool empty = !graphics_.root || graphics_.root->GetFrontChildren().empty();
  // An empty tree gives the same black picture every frame, and so does an
  // unchanged tree whose bottom layer overwrites the whole screen. A translucent
  // tree is drawn again every frame: without a clear it accumulates on the frame.
  const bool transitioning = Transitioning();
  const bool text = HasMessageLayers();
  if (!transitioning && clearCountdown_ == 0 && !invalid_ &&
      ((empty && !text && graphics_.uiObjects.empty() && !graphics_.textField) ||
       (unchanged && CoveredByOpaqueBase())))
    return false;
  invalid_ = false;
  renderer_.RenderStart();
  if (clearCountdown_ > 0 || empty) {
    if (clearCountdown_ > 0) --clearCountdown_;
    renderer_.Clear();
  }
  if (!empty) graphics_.root->Render(base_, 255.0f);
  if (transitioning) graphics_.transition->RenderStep(base_);
  RenderWidgets();
  if (text) text_->RenderLayers(base_);
  renderer_.RenderEnd();
  return true;
}

bool CScene::Transitioning() const { return graphics_.transition && graphics_.transition->IsActive(); }

}  // namespace virelle
