#pragma once
// The headless platform: no window, no audio device, a virtual clock. Frame k of
// a run has the time 1000 + floor(k x 17066 / 1024) ms and nothing ever sleeps, so
// every run of the same game and input is the same, frame for frame.
#include <memory>

#include "app/IHostPlatform.h"

namespace virelle {

std::unique_ptr<IHostPlatform> CreateHeadlessPlatform();

// The virtual clock's time of frame `index`.
std::uint32_t HeadlessFrameTime(std::uint64_t index);

}  // namespace virelle
