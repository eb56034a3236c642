// Decodes arbitrary bytes as JPEG, alone and as colour image plus alpha image.
#include <cstddef>
#include <cstdint>

#include "graphics/CJpg.h"
#include "graphics/CSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virelle::CJpg jpg;
  virelle::CSurface surface;
  jpg.Load(&surface, data, size);
  // The first half as the image, the second as its alpha.
  const std::size_t half = size / 2;
  jpg.LoadFromMemory(&surface, data, half, data + half, size - half);
  return 0;
}
