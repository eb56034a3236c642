/*
 * Turns window events into per-code key state that IsKeyDown reads; a press since the last
 * EndFrame counts as down even after its release, so EndFrame must follow each frame's read.
 */
#include "app/CEventKeyState.h"

namespace virelle {
namespace {
// Windows virtual-key codes of the mouse buttons: left, right, middle.
constexpr int kButtonCodes[3] = {0x01, 0x02, 0x04};
}  // namespace

void CEventKeyState::Apply(const SPlatformEvent& e) {
  auto set = [&](int code, bool down) {
    // Codes outside 1..255 are dropped.
    if (code <= 0 || code > 255) return;
    down_[code] = down;
    if (down) latched_[code] = true;
  };
  switch (e.type) {
    case SPlatformEvent::KeyDown: set(e.code, true); break;
    case SPlatformEvent::KeyUp: set(e.code, false); break;
    case SPlatformEvent::ButtonDown:
    case SPlatformEvent::ButtonUp:
      if (e.code >= 0 && e.code < 3) set(kButtonCodes[e.code], e.type == SPlatformEvent::ButtonDown);
      break;
    case SPlatformEvent::MouseMove:
      x_ = e.x;
      y_ = e.y;
      break;
    case SPlatformEvent::FocusGained: foreground_ = true; break;
    case SPlatformEvent::FocusLost:
      foreground_ = false;
      // Losing focus clears held and latched keys, so a release missed while unfocused leaves no
      // key stuck down.
      down_.fill(false);
      latched_.fill(false);
      break;
    default: break;
  }
}

void CEventKeyState::EndFrame() { latched_.fill(false); }

bool CEventKeyState::IsKeyDown(int code) {
  if (code < 0 || code > 255) return false;
  return down_[code] || latched_[code];
}

}  // namespace virelle
