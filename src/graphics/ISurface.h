#pragma once
// A rectangular image in one of three pixel formats:
//   0: one byte per pixel (grey level or mask value)
//   1: B, G, R, unused (colour without alpha)
//   2: B, G, R, A (straight alpha)
// A 4-byte pixel read as a little-endian 32-bit value is 0xAARRGGBB.
#include <cstdint>
#include <memory>

#include "graphics/Geometry.h"

namespace virelle {

enum EPixelFormat : int {
  PIXELFORMAT_A8 = 0,
  PIXELFORMAT_X8R8G8B8 = 1,
  PIXELFORMAT_A8R8G8B8 = 2,
};

enum ESurfaceOption : int {
  SURFACE_RENDER_TARGET = 1,  // drawable by the renderer; pixels not addressable
};

class ISurface : public ISize {
 public:
  // (Re)allocates the pixels; true on failure.
  virtual bool Create(int width, int height, int format, int options) = 0;
  virtual int GetFormat() const = 0;
  virtual int GetBytesPerPixel() const = 0;
  virtual int GetPitch() const = 0;
  virtual std::size_t GetByteSize() const = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Row y, or null when the pixels are not addressable (or y is outside the image).
  virtual std::uint8_t* GetLine(int y) = 0;
  // The pixel as a 32-bit value (one byte for format 0); 0xFFFFFFFF when not addressable.
  virtual std::uint32_t GetPixel(const IPoint& point) = 0;
  virtual void Fill(std::uint32_t value) = 0;
  virtual void Clear() = 0;
};

class ISurfaceFactory {
 public:
  virtual ~ISurfaceFactory() = default;
  virtual std::shared_ptr<ISurface> Create() = 0;
};

}  // namespace virelle
