#pragma once
// Shows the staged page of the layer tree: at once (flip), by a cross-fade, or by a
// rule image whose darkest pixels switch first. Also keeps the last screenshot and
// writes it, scaled, as a PNG file into the save folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics/CMatrix2D.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"

namespace virelle {

struct CGraphicsContext;

class CTransition {
 public:
  enum RuleResult { kRuleStarted = 0, kRuleNotLoaded = 1, kRuleUnsuitable = 2 };

  // The context must outlive the transition (the scene owns both).
  explicit CTransition(CGraphicsContext& context);

  // Run after every transition has flipped the tree (the interpreter resumes here).
  void SetOnEnd(std::function<void()> onEnd) { onEnd_ = std::move(onEnd); }

  bool IsActive() const { return active_; }
  // Ends any transition and flips the whole tree once.
  void FlipAll();
  // FlipAll, then the end action. Every transition tween ends here.
  void EndTransition();
  // Cross-fade from the picture on screen to the staged one over `msec`.
  void StartCrossFade(int msec);
  // Rule transition; nothing starts unless the result is kRuleStarted.
  RuleResult StartRule(const std::string& rule, int msec, int vague);
  // Ends a running transition at once; `runOnEnd` false leaves the end action out
  // (for callers that resume the script themselves).
  void Finish(bool runOnEnd);
  // Drawn after the tree each frame while a transition is active.
  void RenderStep(const CMatrix2D& base);

  // Captures the screen into the screenshot surface.
  void TakeScreenshot();
  // Writes the screenshot scaled to width x height (screen size for values below 1
  // are given by the caller) as PNG under the save folder; ".png" is added when the
  // name has no extension. True when nothing was written.
  bool SaveScreenshot(const std::string& file, int width, int height);
  const CSurface& Screenshot() const { return screenshot_; }

  // The rule threshold and soft edge (exposed for tests).
  int GetPosition() const { return position_; }
  const std::shared_ptr<ILayer>& GetLayer() const { return layer_; }
  // Mask value of rule value m at threshold `position` with soft edge `vague`.
  static int MaskValue(int m, int position, int vague);

 private:
  bool EnsureLayer();
  void Capture();
  void UpdateMask();
  int StartTween(int from, int to, int msec, std::function<void(int)> setter);

  CGraphicsContext& context_;
  std::shared_ptr<ILayer> layer_;
  std::shared_ptr<ISurface> surface_;
  std::shared_ptr<ISurface> ruleMask_;
  std::shared_ptr<CSurface> ruleImage_;
  bool active_ = false;
  bool needsCapture_ = true;
  bool suppressOnEnd_ = false;
  int position_ = 0;
  int vague_ = 0;
  int tween_ = 0;
  CSurface screenshot_;
  std::function<void()> onEnd_;
};

}  // namespace virelle
