#pragma once
// JPEG decoding with libjpeg, optionally with a second greyscale JPEG that
// supplies the alpha channel. Colour images become format 1 (format 2 with alpha),
// greyscale images format 0.
#include "graphics/IGraphicLoader.h"

namespace virelle {

class CJpg : public IGraphicLoader {
 public:
  void GetExtensions(std::vector<std::string>& extensions) const override;
  bool Load(ISurface* surface, const std::uint8_t* data, std::size_t size) override {
    return LoadFromMemory(surface, data, size, nullptr, 0);
  }
  // The alpha image must be a greyscale JPEG of the main image's size; true on failure.
  bool LoadFromMemory(ISurface* surface, const std::uint8_t* data, std::size_t size, const std::uint8_t* alpha,
                      std::size_t alphaSize);

 private:
  std::vector<std::uint8_t> alphaPlane_;  // reused between loads
  int alphaWidth_ = 0;
  int alphaHeight_ = 0;
};

}  // namespace virelle
