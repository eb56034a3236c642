/*
 * Paces frames by sleeping off the time left in each period, all on a 1/1024 ms scale; the
 * remainder carries leftover or overshoot into the next frame's deadline.
 */
#include "app/CFps.h"

namespace virelle {

CFps::CFps(NowFunction now, SleepFunction sleep, int framesPerSecond)
    : now_(std::move(now)), sleep_(std::move(sleep)), fps_(framesPerSecond > 0 ? framesPerSecond : 60) {
  Reset();
}

void CFps::Reset() {
  // At 60 fps the period is 1024000 / 60 = 17066 units, about 16.67 ms.
  period_ = 1024000 / fps_;
  base_ = 0;
  remainder_ = 0;
  late_ = false;
}

void CFps::Wait() {
  frameTime_ = now_();
  const std::int64_t now = std::int64_t(frameTime_) * 1024;
  if (noThrottle_) {
    base_ = 0;
    late_ = false;
    return;
  }
  if (base_ == 0) {
    base_ = now;
    late_ = false;
    return;
  }
  // More than a second since the last frame restarts pacing instead of catching up.
  if (now - base_ > 1023999) {
    Reset();
    base_ = now;
    return;
  }
  const std::int64_t remaining = period_ + base_ + remainder_ - now;
  if (remaining < 0) {
    base_ = now;
    remainder_ = remaining;
    late_ = true;
    return;
  }
  if (remaining >= 1024) {
    const std::uint32_t ms = std::uint32_t(remaining / 1024);
    sleep_(ms);
    frameTime_ = now_();
    const std::int64_t after = std::int64_t(frameTime_) * 1024;
    base_ = after;
    remainder_ = remaining - (after - now);
  } else {
    base_ = now;
    remainder_ = remaining;
  }
  late_ = false;
}

}  // namespace virelle
