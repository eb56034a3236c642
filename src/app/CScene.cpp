#include "app/CScene.h"

#include "file/CPackFile.h"
#include "graphics/CJpg.h"
#include "graphics/CPng.h"
#include "graphics/CTransition.h"
#include "graphics/GameFileReader.h"
#include "graphics/soft/CSoftLayer.h"
#include "system/CDynamicVariables.h"

namespace virelle {

bool CScene::Init(int width, int height, bool forceSoftware) {
  (void)forceSoftware;  // the software back end is the only one so far
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  soft_ = std::make_shared<CSoftRenderer>();
  renderer_.AddBackEnd(soft_, std::make_shared<CSurfaceFactory>(), std::make_shared<CSoftLayerFactory>(soft_));
  RenderWindow window;
  window.width = width;
  window.height = height;
  if (renderer_.Init(window)) return true;
  softwareMode_ = renderer_.GetActiveRenderer() == soft_;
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
}

void CScene::Update(std::uint32_t now) {
  (void)now;
  // Nothing on screen is updated (no layer events) while a transition runs.
  if (Transitioning()) return;
  if (graphics_.root) graphics_.root->Update(base_, 255.0f);
}

bool CScene::Render() {
  const bool empty = !graphics_.root || graphics_.root->GetFrontChildren().empty();
  // An empty tree gives the same black picture every frame: present it again only
  // when the window lost it.
  const bool transitioning = Transitioning();
  if (empty && !transitioning && clearCountdown_ == 0 && !invalid_) return false;
  invalid_ = false;
  renderer_.RenderStart();
  if (clearCountdown_ > 0 || empty) {
    if (clearCountdown_ > 0) --clearCountdown_;
    renderer_.Clear();
  }
  if (!empty) graphics_.root->Render(base_, 255.0f);
  if (transitioning) graphics_.transition->RenderStep(base_);
  renderer_.RenderEnd();
  return true;
}

bool CScene::Transitioning() const { return graphics_.transition && graphics_.transition->IsActive(); }

}  // namespace virelle
