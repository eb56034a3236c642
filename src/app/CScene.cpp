#include "app/CScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
  graphics_.files = files_;
  InitGraphicsContext(graphics_);
  video_ = std::make_unique<CFullWindowVideo>(graphics_);
  return false;
}

void CScene::Refit(int backBufferWidth, int backBufferHeight) {
  fit_ = CScreenFit::Compute(backBufferWidth, backBufferHeight, logicalWidth_, logicalHeight_, sideCut_);
  base_ = CMatrix2D();
  base_.Translate(fit_.offsetX, fit_.offsetY);
  base_.Scale(fit_.scale, fit_.scale);
  invalid_ = true;
  settled_ = false;
  settlingDraws_ = 0;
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
  if (video_ && video_->IsPlaying()) {
    video_->Poll(now);
    // The tree is drawn again (from a cleared screen) once the movie is over.
    clearCountdown_ = 2;
    invalid_ = true;
  }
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
         !layer->GetReverseX() && !layer->GetReverseY() &&  // the anchor then moves nothing
         clip.GetWidth() == 0 && clip.GetHeight() == 0 && layer->GetLeft() <= 0 && layer->GetTop() <= 0 &&
         layer->GetLeft() + surface->GetWidth() >= logicalWidth_ &&
         layer->GetTop() + surface->GetHeight() >= logicalHeight_;
}

bool CScene::Render(bool unchanged) {
  // A full-window movie replaces the whole picture while it plays.
  if (video_ && video_->IsPlaying()) {
    video_->Render(base_);
    return true;
  }
  const bool empty = !graphics_.root || graphics_.root->GetFrontChildren().empty();
  // An empty tree gives the same black picture every frame, and so does an
  // unchanged tree whose bottom layer overwrites the whole screen. A translucent
  // tree drawn again without a clear accumulates on the frame, so it is drawn
  // until the picture has settled (drawing it once more would change nothing).
  const bool transitioning = Transitioning();
  const bool text = HasMessageLayers();
  // The empty picture is the same only once a cleared empty frame is on screen:
  // the frame that follows the last layer's deletion still shows that layer.
  const bool blank = empty && !text && !transitioning && graphics_.uiObjects.empty() && !graphics_.textField;
  if (!transitioning && clearCountdown_ == 0 && !invalid_ &&
      ((blank && blankShown_) || (unchanged && (settled_ || CoveredByOpaqueBase()))))
    return false;
  const bool settling = unchanged && !transitioning && !invalid_ && clearCountdown_ == 0;
  invalid_ = false;
  blankShown_ = blank;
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
  if (settling) {
    Settle();
  } else {
    settled_ = false;
    settlingDraws_ = 0;
    keptFrame_ = {};
  }
  return true;
}

void CScene::Settle() {
  if (softwareMode_ && soft_) {
    // Drawing the unchanged tree over its own picture is a fixed map of the frame:
    // once one drawing leaves the frame as it was, every later one does too.
    const std::size_t bytes = soft_->GetByteSize();
    const std::uint8_t* frame = soft_->GetLine(0);
    if (keptFrame_.size() == bytes && std::memcmp(keptFrame_.data(), frame, bytes) == 0) {
      settled_ = true;
      keptFrame_ = {};
    } else {
      keptFrame_.assign(frame, frame + bytes);
    }
    return;
  }
  // A hardware frame is not read back. Every blend moves each 8-bit channel the
  // same way at each drawing or leaves it, so 256 drawings reach the fixed point.
  if (++settlingDraws_ >= kSettlingDraws) settled_ = true;
}

bool CScene::Transitioning() const { return graphics_.transition && graphics_.transition->IsActive(); }

}  // namespace virelle
