// Decodes arbitrary bytes as PNG (pixels and text only), then re-encodes what decoded.
#include <cstddef>
#include <cstdint>

#include "graphics/CPng.h"
#include "graphics/CSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virelle::CPng png;
  png.Load(nullptr, data, size);
  virelle::CSurface surface;
  if (!png.Load(&surface, data, size) && surface.GetByteSize() < (1u << 20)) {
    std::vector<std::uint8_t> out;
    png.SaveWithText(surface, out, 1, png.GetTexts());
  }
  return 0;
}
