#pragma once
// The SDL2 platform: a real window, its keyboard and mouse events as Windows
// virtual-key codes, message boxes, and the system clock.
#include <memory>

#include "app/IHostPlatform.h"

namespace virelle {

std::unique_ptr<IHostPlatform> CreateSdlPlatform();

// Windows virtual-key code of an SDL scancode; 0 when the key has none.
int VirtualKeyFromSdlScancode(int scancode);

}  // namespace virelle
