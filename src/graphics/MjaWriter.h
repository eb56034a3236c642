#pragma once
// Writes .mja movies (see CMja.h for the layout): each frame's colour as a JPEG
// and, with the alpha flag, its alpha channel as a greyscale JPEG of the same size.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ISurface.h"

namespace virelle {

// Encodes a format 1 or 2 surface as a colour JPEG (`alphaPlane` false) or its
// alpha channel as a greyscale JPEG (format 2 only; other formats give opaque
// white); true on failure.
bool EncodeJpeg(ISurface& surface, int quality, bool alphaPlane, std::vector<std::uint8_t>& out);

class CMjaWriter {
 public:
  CMjaWriter(std::uint32_t fps, bool alpha, int quality);
  // Appends a frame; true on failure (an empty surface, or one of another size
  // than the first frame).
  bool AddFrame(ISurface& surface);
  std::size_t GetFrameCount() const { return frames_; }
  const std::vector<std::uint8_t>& GetBytes() const { return bytes_; }

 private:
  void PutRecord(const std::vector<std::uint8_t>& data);

  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> jpeg_;
  bool alpha_;
  int quality_;
  int width_ = 0, height_ = 0;
  std::size_t frames_ = 0;
};

}  // namespace virelle
