#include "app/IHostPlatform.h"
#include "platform/headless/CHeadlessPlatform.h"
#include "platform/sdl/CSdlPlatform.h"

namespace virelle {

std::unique_ptr<IHostPlatform> CreatePlatform(bool headless) {
  return headless ? CreateHeadlessPlatform() : CreateSdlPlatform();
}

}  // namespace virelle
