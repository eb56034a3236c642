#include "graphics/CSurface.h"

#include <cstring>

namespace virelle {

bool CSurface::Create(int width, int height, int format, int options) {
  pixels_.clear();
  pixels_.shrink_to_fit();
  if (SetShape(width, height, format, options)) return true;
  pixels_.assign(GetByteSize(), 0);
  return false;
}

bool CSurface::Recreate(int width, int height, int format, int options) {
  if (SetShape(width, height, format, options)) {
    pixels_.clear();
    return true;
  }
  pixels_.resize(GetByteSize());
  return false;
}

bool CSurface::SetShape(int width, int height, int format, int options) {
  width_ = width;
  height_ = height;
  format_ = format;
  options_ = options;
  if (format < PIXELFORMAT_A8 || format > PIXELFORMAT_A8R8G8B8) return true;
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide || GetByteSize() > kMaxBytes) {
    width_ = height_ = 0;
    return true;
  }
  return false;
}

std::uint8_t* CSurface::GetLine(int y) {
  if (pixels_.empty() || y < 0 || y >= height_) return nullptr;
  return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(GetPitch());
}

std::uint32_t CSurface::GetPixel(const IPoint& point) {
  const int x = point.GetLeft();
  std::uint8_t* row = GetLine(point.GetTop());
  if (row == nullptr || x < 0 || x >= width_) return 0xFFFFFFFFu;
  Lock();
  std::uint32_t value = 0;
  const int bpp = GetBytesPerPixel();
  const std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
  for (int i = 0; i < bpp; ++i) value |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  Unlock();
  return value;
}

void CSurface::Fill(std::uint32_t value) {
  if (pixels_.empty()) return;
  if (GetBytesPerPixel() == 1) {
    std::memset(pixels_.data(), static_cast<int>(value & 0xFF), pixels_.size());
    return;
  }
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], bytes, 4);
}

void CSurface::Clear() {
  if (!pixels_.empty()) std::memset(pixels_.data(), 0, pixels_.size());
}

}  // namespace virelle
