/*
 * Owns a CPU pixel buffer described by width, height and format. SetShape validates and records
 * the shape, and Allocate gets a zeroed buffer of that size and records capacity_. Create always
 * reallocates, while Recreate reuses the buffer when it is large enough. With no buffer, GetLine
 * returns null, GetPixel returns all ones, and Fill and Clear do nothing.
 */
#include "graphics/CSurface.h"

#include <cstring>

namespace virelle {

// Copying delegates to operator=, which allocates its own buffer.
CSurface::CSurface(const CSurface& other) : ISurface(other) { *this = other; }

CSurface& CSurface::operator=(const CSurface& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  format_ = other.format_;
  options_ = other.options_;
  pixels_.reset();
  capacity_ = 0;
  // If allocation fails, the copy keeps no pixels and a zero size.
  if (other.HasPixels() && !Allocate()) std::memcpy(pixels_.get(), other.pixels_.get(), GetByteSize());
  return *this;
}

bool CSurface::Create(int width, int height, int format, int options) {
  pixels_.reset();
  capacity_ = 0;
  if (SetShape(width, height, format, options)) return true;
  // A new surface starts out transparent black.
  return Allocate();
}

// Reuses the buffer when the new byte size fits, keeping the old bytes instead of zeroing;
// shrinking leaves capacity_ unchanged.
bool CSurface::Recreate(int width, int height, int format, int options) {
  const bool refused = SetShape(width, height, format, options);
  if (!refused && GetByteSize() <= capacity_) return false;
  pixels_.reset();
  capacity_ = 0;
  return refused || Allocate();
}

bool CSurface::Allocate() {
  // A zero-sized surface succeeds with no buffer.
  if (GetByteSize() == 0) return false;
  pixels_ = AllocateZeroed(GetByteSize());
  if (!pixels_) {
    width_ = height_ = 0;
    return true;
  }
  capacity_ = GetByteSize();
  return false;
}

bool CSurface::SetShape(int width, int height, int format, int options) {
  width_ = width;
  height_ = height;
  format_ = format;
  options_ = options;
  // The shape is stored before the check, so a rejected format still changes format_.
  if (format < PIXELFORMAT_A8 || format > PIXELFORMAT_A8R8G8B8) return true;
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || GetByteSize() > kMaxBytes) {
    width_ = height_ = 0;
    return true;
  }
  return false;
}

std::uint8_t* CSurface::GetLine(int y) {
  if (!HasPixels() || y < 0 || y >= height_) return nullptr;
  return pixels_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetPitch());
}

std::uint32_t CSurface::GetPixel(const IPoint& point) {
  const int x = point.GetLeft();
  std::uint8_t* row = GetLine(point.GetTop());
  if (row == nullptr || x < 0 || x >= width_) return 0xFFFFFFFFu;
  Lock();
  std::uint32_t value = 0;
  const int bpp = GetBytesPerPixel();
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
  // Bytes combine least significant first: B 0x10, G 0x20, R 0x30, A 0x40 read as 0x40302010.
  for (int i = 0; i < bpp; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  Unlock();
  return value;
}

void CSurface::Fill(std::uint32_t value) {
  if (!HasPixels()) return;
  const std::size_t size = GetByteSize();
  if (GetBytesPerPixel() == 1) {
    std::memset(pixels_.get(), static_cast<int>(value & 0xFF), size);
    return;
  }
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  // Writes the value's bytes least significant first, matching GetPixel.
  for (std::size_t i = 0; i < size; i += 4) std::memcpy(&pixels_[i], bytes, 4);
}

void CSurface::Clear() {
  if (HasPixels()) std::memset(pixels_.get(), 0, GetByteSize());
}

}  // namespace virelle
