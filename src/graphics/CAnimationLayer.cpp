#include "graphics/CAnimationLayer.h"

namespace virelle {

const IDisplayObject* CAnimationLayer::First() const {
  auto it = frames_.find(0);
  return it != frames_.end() ? it->second.get() : nullptr;
}

int CAnimationLayer::GetRight() const { return First() ? First()->GetRight() : GetLeft(); }
int CAnimationLayer::GetBottom() const { return First() ? First()->GetBottom() : GetTop(); }
int CAnimationLayer::GetWidth() const { return First() ? First()->GetWidth() : 0; }
int CAnimationLayer::GetHeight() const { return First() ? First()->GetHeight() : 0; }

std::shared_ptr<IDisplayObject> CAnimationLayer::Clone(bool copyState) const {
  auto copy = std::make_shared<CAnimationLayer>();
  if (copyState) {
    CopyStateTo(*copy);
    copy->frames_ = frames_;
    copy->startTime_ = startTime_;
  }
  return copy;
}

void CAnimationLayer::SetFirst(std::shared_ptr<IDisplayObject> object) {
  startTime_ = EngineNow();
  frames_.clear();
  frames_[0] = std::move(object);
}

void CAnimationLayer::AddFrame(std::shared_ptr<IDisplayObject> object, std::int32_t time) {
  frames_[time] = std::move(object);
}

void CAnimationLayer::OnRender(const CMatrix2D& world, float alpha, int) {
  // Each pass over a loop end moves the start by the loop length; a long pause
  // (or a short loop) is folded in one step instead of one pass per loop.
  for (;;) {
    const std::int64_t elapsed = std::int32_t(EngineNow() - startTime_);
    IDisplayObject* previous = nullptr;
    bool restarted = false;
    for (const auto& [time, object] : frames_) {
      if (elapsed < time) {
        if (previous) previous->Render(world, alpha);
        return;
      }
      if (!object) {
        // A loop end at or before time 0 would start over for ever: nothing to draw.
        if (time <= 0) return;
        startTime_ += std::uint32_t(elapsed / time * time);
        restarted = true;
        break;
      }
      previous = object.get();
    }
    if (!restarted) return;  // past the last entry without a loop end: nothing is drawn
  }
}

}  // namespace virelle
