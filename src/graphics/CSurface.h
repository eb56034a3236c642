#pragma once
// A surface in system memory: rows packed without padding, top row first.
#include "graphics/ISurface.h"
#include "system/ZeroedMemory.h"

namespace virelle {

class CSurface : public ISurface {
 public:
  // Largest side and largest pixel buffer a surface accepts; bigger requests fail.
  static constexpr int kMaxSide = 16384;
  static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

  CSurface() = default;
  CSurface(const CSurface& other);
  CSurface& operator=(const CSurface& other);
  CSurface(CSurface&&) noexcept = default;
  CSurface& operator=(CSurface&&) noexcept = default;

  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  bool Create(int width, int height, int format, int options) override;
  // Like Create, but keeps the pixel buffer when it is large enough and leaves the
  // pixels as they are: for callers that write every pixel.
  bool Recreate(int width, int height, int format, int options);
  int GetFormat() const override { return format_; }
  int GetBytesPerPixel() const override { return format_ == PIXELFORMAT_A8 ? 1 : 4; }
  int GetPitch() const override { return GetBytesPerPixel() * width_; }
  std::size_t GetByteSize() const override {
    return static_cast<std::size_t>(GetBytesPerPixel()) * static_cast<std::size_t>(width_) *
           static_cast<std::size_t>(height_);
  }
  void Lock() override {}
  void Unlock() override {}
  std::uint8_t* GetLine(int y) override;
  std::uint32_t GetPixel(const IPoint& point) override;
  void Fill(std::uint32_t value) override;
  void Clear() override;

  int GetOptions() const { return options_; }

 private:
  // Sets the size and format; true (with an empty shape) when they are not allowed.
  bool SetShape(int width, int height, int format, int options);
  // Zeroed pixels for the current shape; true (with an empty shape) when memory runs out.
  bool Allocate();

  // The pixels in use are the first GetByteSize() of capacity_ bytes.
  bool HasPixels() const { return pixels_ && GetByteSize() > 0; }

  ZeroedBytes pixels_;
  std::size_t capacity_ = 0;
  int width_ = 0;
  int height_ = 0;
  int format_ = PIXELFORMAT_A8;
  int options_ = 0;
};

class CSurfaceFactory : public ISurfaceFactory {
 public:
  std::shared_ptr<ISurface> Create() override { return std::make_shared<CSurface>(); }
};

}  // namespace virelle
