#include "graphics/CJpg.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <cstddef>

#include <jpeglib.h>

#include <csetjmp>

#include "graphics/CSurface.h"

namespace virelle {

// libjpeg's error exit jumps back into the decoding function. Those functions keep
// only trivially destructible locals, so the jump never skips a destructor.
namespace {

constexpr long kMaxDecoderMemory = 256L << 20;
constexpr int kMaxScans = 1000;  // bounds the work a hostile progressive file can cause

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void SilentMessage(j_common_ptr) {}

void LimitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) ErrorExit(cinfo);
  }
}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
};

void Setup(Decoder& dec) {
  dec.cinfo.err = jpeg_std_error(&dec.err.base);
  dec.err.base.error_exit = ErrorExit;
  dec.err.base.output_message = SilentMessage;
  dec.progress.progress_monitor = LimitScans;
}

// Reads the header and sets the decoder options; called under the caller's setjmp.
void Begin(Decoder& dec, const std::uint8_t* data, std::size_t size) {
  jpeg_create_decompress(&dec.cinfo);
  dec.cinfo.progress = &dec.progress;
  dec.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&dec.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&dec.cinfo, TRUE);
  dec.cinfo.dct_method = JDCT_IFAST;
  dec.cinfo.do_fancy_upsampling = FALSE;
  dec.cinfo.quantize_colors = FALSE;
  dec.cinfo.dither_mode = JDITHER_NONE;
}

// Decodes a greyscale image into plane (grown as needed); true on failure.
bool DecodeAlpha(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& plane, int& width,
                 int& height) {
  Decoder dec{};
  Setup(dec);
  if (setjmp(dec.err.jump)) {
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
  }
  Begin(dec, data, size);
  if (dec.cinfo.num_components != 1 || dec.cinfo.image_width > CSurface::kMaxSide ||
      dec.cinfo.image_height > CSurface::kMaxSide) {
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
  }
  dec.cinfo.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&dec.cinfo);
  width = static_cast<int>(dec.cinfo.output_width);
  height = static_cast<int>(dec.cinfo.output_height);
  const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (plane.size() < needed) plane.resize(needed);
  while (dec.cinfo.output_scanline < dec.cinfo.output_height) {
    JSAMPROW row = plane.data() + static_cast<std::size_t>(dec.cinfo.output_scanline) * width;
    jpeg_read_scanlines(&dec.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&dec.cinfo);
  jpeg_destroy_decompress(&dec.cinfo);
  return false;
}

// Decodes the main image into the surface; true on failure.
bool DecodeMain(ISurface* surface, const std::uint8_t* data, std::size_t size, bool withAlpha) {
  Decoder dec{};
  Setup(dec);
  if (setjmp(dec.err.jump)) {
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
  }
  Begin(dec, data, size);
  int format = -1;
  if (dec.cinfo.num_components == 3) {
    format = withAlpha ? PIXELFORMAT_A8R8G8B8 : PIXELFORMAT_X8R8G8B8;
    dec.cinfo.out_color_space = JCS_EXT_BGRX;
  } else if (dec.cinfo.num_components == 1 && !withAlpha) {
    format = PIXELFORMAT_A8;
    dec.cinfo.out_color_space = JCS_GRAYSCALE;
  }
  if (format < 0 || dec.cinfo.image_width > CSurface::kMaxSide || dec.cinfo.image_height > CSurface::kMaxSide) {
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
  }
  jpeg_start_decompress(&dec.cinfo);
  const int width = static_cast<int>(dec.cinfo.output_width), height = static_cast<int>(dec.cinfo.output_height);
  // A surface of the same shape is written over in place (every byte of every row
  // is decoded), so the frames of a movie reuse one buffer.
  const bool same = surface->GetWidth() == width && surface->GetHeight() == height &&
                    surface->GetFormat() == format && surface->GetLine(0) != nullptr;
  if (!same && surface->Create(width, height, format, 0)) {
    jpeg_destroy_decompress(&dec.cinfo);
    return true;
  }
  surface->Lock();
  while (dec.cinfo.output_scanline < dec.cinfo.output_height) {
    JSAMPROW row = surface->GetLine(static_cast<int>(dec.cinfo.output_scanline));
    if (row == nullptr) {
      surface->Unlock();
      jpeg_destroy_decompress(&dec.cinfo);
      return true;
    }
    jpeg_read_scanlines(&dec.cinfo, &row, 1);
  }
  surface->Unlock();
  jpeg_finish_decompress(&dec.cinfo);
  jpeg_destroy_decompress(&dec.cinfo);
  return false;
}

bool IsJpeg(const std::uint8_t* data, std::size_t size) {
  return data != nullptr && size > 1 && data[0] == 0xFF && data[1] == 0xD8;
}

}  // namespace

void CJpg::GetExtensions(std::vector<std::string>& extensions) const {
  for (const char* e : {"jpg", "jpeg", "JPG", "JPEG"}) extensions.push_back(e);
}

bool CJpg::LoadFromMemory(ISurface* surface, const std::uint8_t* data, std::size_t size, const std::uint8_t* alpha,
                          std::size_t alphaSize) {
  if (surface == nullptr || !IsJpeg(data, size)) return true;
  const bool withAlpha = alpha != nullptr;
  if (withAlpha) {
    if (!IsJpeg(alpha, alphaSize)) return true;
    if (DecodeAlpha(alpha, alphaSize, alphaPlane_, alphaWidth_, alphaHeight_)) return true;
  }
  if (DecodeMain(surface, data, size, withAlpha)) return true;
  if (!withAlpha) return false;
  // The alpha image must cover the main image exactly.
  if (alphaWidth_ != surface->GetWidth() || alphaHeight_ != surface->GetHeight()) return true;
  surface->Lock();
  for (int y = 0; y < alphaHeight_; ++y) {
    std::uint8_t* row = surface->GetLine(y);
    if (row == nullptr) break;
    const std::uint8_t* a = alphaPlane_.data() + static_cast<std::size_t>(y) * alphaWidth_;
    for (int x = 0; x < alphaWidth_; ++x) row[x * 4 + 3] = a[x];
  }
  surface->Unlock();
  return false;
}

}  // namespace virelle
