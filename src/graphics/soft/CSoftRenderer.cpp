/*
 * Allocates, presents and copies out the renderer's own 32-bit frame, which layers draw into
 * unless a render target is set.
 */
#include "graphics/soft/CSoftRenderer.h"

#include <cstring>

namespace virelle {

bool CSoftRenderer::Init(const RenderWindow& window) {
  // Dropping the target makes layers draw into the new frame.
  target_.reset();
  return Create(window.width, window.height, PIXELFORMAT_X8R8G8B8, 0);
}

void CSoftRenderer::RenderEnd() {
  if (presenter_) presenter_(*this);
}

void CSoftRenderer::Capture(ISurface& surface) {
  // A true result from Create ends the capture with nothing copied.
  if (surface.Create(GetWidth(), GetHeight(), PIXELFORMAT_X8R8G8B8, 0)) return;
  surface.Lock();
  for (int y = 0; y < GetHeight(); ++y) {
    std::uint8_t* to = surface.GetLine(y);
    const std::uint8_t* from = GetLine(y);
    if (to == nullptr || from == nullptr) break;
    std::memcpy(to, from, static_cast<std::size_t>(GetPitch()));
  }
  surface.Unlock();
}

}  // namespace virelle
