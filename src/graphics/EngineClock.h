#pragma once
// The engine clock as the display tree sees it: the frame time of the frame being
// updated and drawn (milliseconds, the clock the frame step receives). The frame
// loop sets it before the update pass; flipbooks and movies read it while drawing.
// It also counts the pictures that change on their own (flipbooks, movies), so the
// frame loop knows a frame without script activity may still look different.
#include <cstdint>

namespace virelle {

std::uint32_t EngineNow();
void SetEngineNow(std::uint32_t now);

// Flipbooks and movie layers alive; a frame is never "unchanged" while one is.
int MovingPictureCount();

// Held by every object that changes its picture on its own.
class CMovingPictureToken {
 public:
  CMovingPictureToken();
  CMovingPictureToken(const CMovingPictureToken&);
  CMovingPictureToken& operator=(const CMovingPictureToken&) = default;
  ~CMovingPictureToken();
};

}  // namespace virelle
