#include "app/CScene.h"

#include "file/CPackFile.h"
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
  return false;
}

void CScene::Refit(int backBufferWidth, int backBufferHeight) {
  fit_ = CScreenFit::Compute(backBufferWidth, backBufferHeight, logicalWidth_, logicalHeight_, sideCut_);
}

void CScene::Update(std::uint32_t now) { (void)now; }

void CScene::Render() {
  renderer_.RenderStart();
  if (clearCountdown_ > 0) {
    --clearCountdown_;
    renderer_.Clear();
  } else {
    renderer_.Clear();  // nothing draws on the frame yet: keep it black
  }
  renderer_.RenderEnd();
}

}  // namespace virelle
