// Show and hide animations of characters and blocks, and clearing the page.
#include "graphics/Tween.h"
#include "text/CTextRenderer.h"

namespace virelle {

// Handles whose tween is gone or is not an int tween count as finished.
bool CTextRenderer::NoneRunning(const std::vector<int>& handles) {
  for (int h : handles) {
    auto* tween = dynamic_cast<TTween<int>*>(CTweenRegistry::GetInstance().Find(h));
    if (tween && !tween->IsEnded()) return false;
  }
  return true;
}

// Jumps each found tween to its end, then empties the list, including handles no longer
// registered.
void CTextRenderer::FinishAll(std::vector<int>& handles) {
  for (int h : handles)
    if (ITween* t = CTweenRegistry::GetInstance().Find(h)) t->Finish();
  handles.clear();
}

void CTextRenderer::FinishShowTweens() { FinishAll(showTweens_); }

// Clearing laidOut_ makes the next layout pass run again after the tweens have been forced to
// their end values.
void CTextRenderer::FinishShowTweensAndRelayout() {
  FinishAll(showTweens_);
  laidOut_ = false;
}

// With randomdelay and a positive delay, the start is a random value in [0, delay); otherwise it
// is the running counter.
int CTextRenderer::StepDelay(const CTweenInfo& step, int counter) {
  if (step.randomdelay && step.delay > 0) return static_cast<int>(random_() % static_cast<unsigned>(step.delay));
  return counter;
}

// A show step (out false) moves the piece to value + diff at once and tweens it back to its value;
// a hide step tweens from the value to value + diff. For value 100 and diff -20, show runs 80 to
// 100 and hide runs 100 to 80. The callback holds the piece weakly, so a destroyed piece just
// stops updating.
int CTextRenderer::Tween(const std::shared_ptr<CPiece>& piece, const CTweenInfo& step, int delay) {
  const int v = piece->GetParam(step.param);
  const int shifted = v + step.diff;
  const int from = step.out ? v : shifted;
  const int to = step.out ? shifted : v;
  if (!step.out) {
    piece->SetParam(step.param, shifted);
    piece->ApplyProperties();
  }
  std::weak_ptr<CPiece> weak = piece;
  const int param = step.param;
  auto tween = std::make_unique<TTween<int>>(
      [weak, param](int value) {
        if (auto p = weak.lock()) {
          p->SetParam(param, value);
          p->ApplyProperties();
        }
      },
      from, to, step.msec, delay, step.ease);
  return CTweenRegistry::GetInstance().Register(std::move(tween));
}

void CTextRenderer::StepBlock(COneBlock& block, const CTweenInfo& step, int& counter, std::vector<int>& handles) {
  if (step.entire) {
    // The block is owned by a shared pointer in its line; find it to hold it weakly.
    for (auto& line : lines_)
      for (auto& b : line->blocks)
        if (b.get() == &block) handles.push_back(Tween(b, step, StepDelay(step, counter)));
    // Advances as if each base character had its own delay, so the blocks after it start at the
    // same times as in per-character mode.
    counter += static_cast<int>(block.base.size()) * step.delay;
    return;
  }
  const int start = counter;
  for (auto& c : block.base) {
    // Characters without a sprite still advance the counter, keeping the rhythm.
    if (c->sprite) handles.push_back(Tween(c, step, StepDelay(step, counter)));
    counter += step.delay;
  }
  const int n = static_cast<int>(block.rubies.size());
  const int span = counter - start;
  for (int k = 0; k < n; ++k) {
    auto& c = block.rubies[static_cast<std::size_t>(k)];
    // Ruby starts are spread over the base span: 4 base characters with delay 30 from start 0 give
    // a span of 120, so 2 rubies start at 0 and 60. With no rubies the loop does not run, so n is
    // never 0 in the division.
    if (c->sprite) handles.push_back(Tween(c, step, step.randomdelay && step.delay > 0 ? StepDelay(step, 0) : start + k * (span / n)));
  }
}

void CTextRenderer::ApplyShowTweens(const std::vector<CTweenInfo>& steps, bool continuing) {
  if (!continuing) showStart_ = 0;
  for (const CTweenInfo& step : steps) {
    // counter restarts for each step, so the steps run side by side rather than one after another.
    int counter = 0;
    for (auto& line : lines_)
      for (auto& b : line->blocks)
        if (b->FirstIndex() >= showStart_) StepBlock(*b, step, counter, showTweens_);
  }
  // A later call with continuing set animates only blocks at or beyond this count.
  showStart_ = charCount_;
}

void CTextRenderer::ClearPage(const std::vector<CTweenInfo>& hideSteps) {
  // With nothing on the page, no tweens are finished and no state is reset.
  if (charCount_ == 0 && currentLine_ == 0) return;
  FinishShowTweens();
  FinishAll(hideTweens_);
  fadingLines_.clear();
  if (!hideSteps.empty()) {
    // The qualified call skips virtual dispatch.
    if (!laidOut_) CTextRenderer::Layout();  // the fading page keeps its last layout
    for (const CTweenInfo& step : hideSteps) {
      int counter = 0;
      for (auto& line : lines_)
        for (auto& b : line->blocks)
          if (b->FirstIndex() >= 0) StepBlock(*b, step, counter, hideTweens_);
    }
    // The lines move into fadingLines_ so the tweens' weak pointers keep reaching live pieces
    // until the next clear drops them.
    fadingLines_ = std::move(lines_);
  }
  lines_.clear();
  laidOut_ = false;
  afterNewline_ = false;
  pushOut_ = false;
  currentLine_ = 0;
  currentY_ = 0;
  charCount_ = 0;
  showStart_ = 0;
  // The page keeps one current line after a clear.
  lines_.push_back(CreateLine());
}

}  // namespace virelle
