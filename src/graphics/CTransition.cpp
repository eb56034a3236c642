/*
 * Plays screen transitions through one full-screen layer, created on first use, whose surface
 * holds a capture of the staged layer tree. A cross-fade tweens that layer's alpha from 0 to 255;
 * a rule transition keeps the layer opaque and tweens a threshold that UpdateMask turns into a
 * per-pixel mask from a screen-sized 8-bit rule image. RenderStep runs each frame while active,
 * and each tween ends in EndTransition, which flips the tree and runs the end action.
 */
#include "graphics/CTransition.h"

#include <cstring>

#include "file/FileSystem.h"
#include "graphics/CGraphicsContext.h"
#include "graphics/CPng.h"
#include "graphics/Tween.h"
#include "graphics/soft/CSoftLayer.h"

namespace virelle {

CTransition::CTransition(CGraphicsContext& context) : context_(context) {}

bool CTransition::EnsureLayer() {
  if (layer_) return true;
  if (!context_.layerFactory || !context_.surfaceFactory) return false;
  const int w = context_.screenWidth, h = context_.screenHeight;
  std::shared_ptr<ISurface> surface = context_.surfaceFactory->Create();
  // Create reports failure with true; any failure leaves layer_ empty, so the next call tries
  // again.
  if (!surface || surface->Create(w, h, PIXELFORMAT_X8R8G8B8, SURFACE_RENDER_TARGET)) return false;
  std::shared_ptr<ILayer> layer = context_.layerFactory->Create();
  if (!layer) return false;
  layer->SetSurface(surface);
  std::shared_ptr<ISurface> mask = context_.surfaceFactory->Create();
  // The mask tries 8-bit alpha first and falls back to 32 bits; when both fail ruleMask_ stays
  // empty and a rule transition draws the layer unmasked.
  if (mask && !mask->Create(w, h, PIXELFORMAT_A8, 0)) {
    ruleMask_ = mask;
  } else if (mask && !mask->Create(w, h, PIXELFORMAT_A8R8G8B8, 0)) {
    ruleMask_ = mask;
  }
  surface_ = surface;
  layer_ = layer;
  return true;
}

void CTransition::FlipAll() {
  active_ = false;
  needsCapture_ = true;
  if (ruleImage_) {
    ruleImage_.reset();
    if (layer_) layer_->SetMask(nullptr);
  }
  if (context_.root) context_.root->Flip();
}

void CTransition::EndTransition() {
  FlipAll();
  tween_ = 0;
  if (!suppressOnEnd_ && onEnd_) onEnd_();
}

int CTransition::StartTween(int from, int to, int msec, std::function<void(int)> setter) {
  auto tween = std::make_unique<TTween<int>>(std::move(setter), from, to, msec);
  tween->SetOnEnd([this] { EndTransition(); });
  return CTweenRegistry::GetInstance().Register(std::move(tween));
}

void CTransition::StartCrossFade(int msec) {
  if (!EnsureLayer()) {
    // Without a layer the transition ends at once, so the end action still runs.
    EndTransition();
    return;
  }
  active_ = true;
  std::shared_ptr<ILayer> layer = layer_;
  tween_ = StartTween(0, 255, msec, [layer](int v) { layer->SetAlpha(v); });
  layer_->SetAlpha(0);
}

CTransition::RuleResult CTransition::StartRule(const std::string& rule, int msec, int vague) {
  auto image = std::make_shared<CSurface>();
  if (!context_.loaders || context_.loaders->LoadByName(image.get(), rule)) return kRuleNotLoaded;
  if (image->GetWidth() != context_.screenWidth || image->GetHeight() != context_.screenHeight ||
      image->GetFormat() != PIXELFORMAT_A8)
    return kRuleUnsuitable;
  if (!EnsureLayer()) return kRuleNotLoaded;
  ruleImage_ = image;
  active_ = true;
  vague_ = vague;
  // The range -vague to 255+vague makes every mask value 0 at the start and 255 at the end: at
  // -vague, hi is 0 and every rule value m >= 0 gives 0; at 255+vague, lo is 255 and every m <=
  // 255 gives 255.
  position_ = -vague;
  layer_->SetAlpha(255);
  tween_ = StartTween(-vague, 255 + vague, msec, [this](int v) { position_ = v; });
  return kRuleStarted;
}

void CTransition::Finish(bool runOnEnd) {
  if (!active_) return;
  suppressOnEnd_ = !runOnEnd;
  ITween* tween = CTweenRegistry::GetInstance().Find(tween_);
  // A tween that already ended, or is gone from the registry, cannot end the transition, so
  // EndTransition is called directly.
  if (tween && !tween->IsEnded())
    tween->Finish();
  else
    EndTransition();
  suppressOnEnd_ = false;
}

// Example: position 100 and vague 20 give lo 80 and hi 120; m 100 gives 20*256/40 = 128 and m 81
// gives 249. With vague 0 the edge is hard: m at or below position gives 255, anything else 0.
// Inside the edge the result stays below 256, so it fits a byte.
int CTransition::MaskValue(int m, int position, int vague) {
  const int lo = position - vague, hi = position + vague;
  if (m <= lo) return 255;
  if (m >= hi) return 0;
  // Only reached with vague > 0: lo < m < hi.
  return (hi - m) * 256 / (2 * vague);
}

// The surface is filled with opaque black first, so parts the tree does not cover come out opaque
// instead of keeping the last capture.
void CTransition::Capture() {
  // The staged tree in logical coordinates; the layer itself is drawn through the
  // scene's matrix, so the capture must not be scaled twice.
  surface_->Fill(0xFF000000u);
  IGraphicRenderer* renderer = context_.renderer;
  std::shared_ptr<ISurface> previous = renderer->GetRenderTarget();
  renderer->SetRenderTarget(surface_);
  if (context_.root) context_.root->RenderBack(CMatrix2D(), 255.0f);
  renderer->SetRenderTarget(previous);
}

void CTransition::UpdateMask() {
  ISurface& mask = *ruleMask_;
  // A 32-bit mask gets the value in the fourth byte of each pixel only; its other bytes stay as
  // created.
  const bool alphaOnly = mask.GetFormat() == PIXELFORMAT_A8;
  mask.Lock();
  ruleImage_->Lock();
  for (int y = 0; y < mask.GetHeight(); ++y) {
    std::uint8_t* to = mask.GetLine(y);
    const std::uint8_t* rule = ruleImage_->GetLine(y);
    if (!to || !rule) break;
    for (int x = 0; x < mask.GetWidth(); ++x) {
      const auto value = static_cast<std::uint8_t>(MaskValue(rule[x], position_, vague_));
      if (alphaOnly)
        to[x] = value;
      else
        to[4 * x + 3] = value;
    }
  }
  ruleImage_->Unlock();
  mask.Unlock();
}

void CTransition::RenderStep(const CMatrix2D& base) {
  if (!active_ || !layer_ || !context_.renderer) return;
  // While the tree is still tweening, the capture is taken again every frame so moving content
  // stays current under the transition.
  if (needsCapture_ || (context_.root && context_.root->IsTweening())) {
    needsCapture_ = false;
    Capture();
  }
  if (ruleImage_ && ruleMask_) {
    layer_->SetMask(ruleMask_);
    UpdateMask();
  }
  layer_->Render(base, 255.0f);
}

void CTransition::TakeScreenshot() {
  if (context_.renderer) context_.renderer->Capture(screenshot_);
}

bool CTransition::SaveScreenshot(const std::string& file, int width, int height) {
  const int shotW = screenshot_.GetWidth(), shotH = screenshot_.GetHeight();
  if (shotW < 1 || shotH < 1 || width < 1 || height < 1) return true;
  // A memory copy of the shot, scaled bilinearly through the software layer.
  auto shot = std::make_shared<CSurface>(screenshot_);
  CSoftLayer layer(nullptr);
  layer.SetSurface(shot);
  // Scales are 16.16: a 1280-wide shot saved 320 wide gives 320*65536/1280 = 16384, a quarter.
  layer.SetXScale(int(std::int64_t(width) * 65536 / shotW));
  layer.SetYScale(int(std::int64_t(height) * 65536 / shotH));
  layer.Update(CMatrix2D(), 255.0f);  // composes the world matrix from the identity
  layer.RebuildTransformed(layer.GetWorldMatrix(), CHANGE_SHAPE, true);
  std::shared_ptr<ISurface> scaled = layer.GetTransformedSurface();
  if (!scaled) return true;
  // The shot is a 24-bit picture: the transformed copy carries an alpha channel of
  // its own, which must not reach the file (shown again, it would darken the shot).
  CSurface rgb;
  if (rgb.Create(scaled->GetWidth(), scaled->GetHeight(), PIXELFORMAT_X8R8G8B8, 0)) return true;
  for (int y = 0; y < rgb.GetHeight(); ++y)
    std::memcpy(rgb.GetLine(y), scaled->GetLine(y), std::size_t(rgb.GetPitch()));
  std::vector<std::uint8_t> png;
  png.reserve(102400);
  if (CPng().Save(rgb, png, -1)) return true;

  std::string name = file;
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  // An extension counts only after the last slash: "saves/shot" and "a.b/shot" both gain ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".png";
  UniqueFile out;
  if (CreateSaveFileForWrite(name, &out) || !out) return true;
  if (std::fwrite(png.data(), 1, png.size(), out.get()) != png.size()) return true;
  out.reset();
  // A cached surface of the old file would hide the new picture from the next Load of that name.
  if (context_.surfaces) context_.surfaces->Uncache(name);
  return false;
}

}  // namespace virelle
