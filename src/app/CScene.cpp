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

bool CScene::Render() {
  // Nothing draws on the frame yet, so after the first clears every frame is the
  // same black picture: present it again only when the window lost it.
  if (clearCountdown_ == 0 && !invalid_) return false;
  invalid_ = false;
  renderer_.RenderStart();
  if (clearCountdown_ > 0) --clearCountdown_;
  renderer_.Clear();
  renderer_.RenderEnd();
  return true;
}

}  // namespace virelle
