#pragma once
// An image decoder. Images arrive as whole files in memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ISurface.h"

namespace virelle {

class IGraphicLoader {
 public:
  virtual ~IGraphicLoader() = default;
  // Appends the file extensions this loader handles (without the dot).
  virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
  // Decodes the file bytes into the surface; true on failure. Loaders that can read
  // metadata alone accept a null surface.
  virtual bool Load(ISurface* surface, const std::uint8_t* data, std::size_t size) = 0;
};

}  // namespace virelle
