/*
 * Turns surfaces into JPEG bytes with libjpeg and packs them into an in-memory .mja stream.
 * EncodeJpeg locks a 32-bit surface and feeds it row by row to Compress through a callback that
 * libjpeg pulls once per scanline. CMjaWriter writes the stream header when it is constructed.
 * Each AddFrame then appends one length-prefixed colour record and, with the alpha flag, a second
 * record for the alpha plane. Nothing goes to disk; callers take the bytes from GetBytes.
 */
#include "graphics/MjaWriter.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

namespace virelle {

namespace {

// The libjpeg error manager comes first, so the pointer libjpeg keeps in cinfo->err can be cast
// back to the whole struct in ErrorExit.
struct ErrorJump {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// Compress.
void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }

// Compresses rows produced by `row(y, buffer)`; under setjmp, so only trivially
// destructible locals live in this frame.
template <typename RowFn>
bool Compress(int width, int height, int components, int quality, std::vector<std::uint8_t>& rowBuffer, RowFn row,
              std::vector<std::uint8_t>& out) {
  jpeg_compress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  // Reached a second time, with a nonzero value, after ErrorExit jumps here; the partly built
  // compressor and any output buffer are released and failure is reported.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(memory);
    return true;
  }
  jpeg_create_compress(&cinfo);
  // libjpeg allocates the output buffer and fills in memory and size as it writes; the buffer is
  // freed with std::free after the copy into out.
  jpeg_mem_dest(&cinfo, &memory, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  // Quality outside 1 to 100 is pulled into range: 0 becomes 1, 150 becomes 100.
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The callback fills the shared buffer for the row libjpeg wants next; the buffer holds
    // width*3 bytes, enough for one RGB or one greyscale row.
    row(int(cinfo.next_scanline), rowBuffer.data());
    JSAMPROW line = rowBuffer.data();
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(memory, memory + size);
  std::free(memory);
  return false;
}

}  // namespace

bool EncodeJpeg(ISurface& surface, int quality, bool alphaPlane, std::vector<std::uint8_t>& out) {
  const int format = surface.GetFormat();
  const int width = surface.GetWidth(), height = surface.GetHeight();
  // Only the 32-bit formats 1 and 2 are read; an empty surface or any other format fails before
  // anything is locked.
  if (width <= 0 || height <= 0 || (format != PIXELFORMAT_X8R8G8B8 && format != PIXELFORMAT_A8R8G8B8)) return true;
  surface.Lock();
  std::vector<std::uint8_t> rowBuffer(std::size_t(width) * 3);
  bool failed;
  if (alphaPlane) {
    const bool hasAlpha = format == PIXELFORMAT_A8R8G8B8;
    failed = Compress(width, height, 1, quality, rowBuffer, [&](int y, std::uint8_t* row) {
      const std::uint8_t* p = surface.GetLine(y);
      // Byte 3 of each 4-byte pixel is the alpha; a format without alpha gives 255 for every
      // pixel.
      for (int x = 0; x < width; ++x) row[x] = hasAlpha ? p[x * 4 + 3] : 255;
    }, out);
  } else {
    failed = Compress(width, height, 3, quality, rowBuffer, [&](int y, std::uint8_t* row) {
      const std::uint8_t* p = surface.GetLine(y);
      for (int x = 0; x < width; ++x) {
        // Bytes 2, 1 and 0 of each pixel become red, green and blue; byte 3 is dropped.
        row[x * 3 + 0] = p[x * 4 + 2];
        row[x * 3 + 1] = p[x * 4 + 1];
        row[x * 3 + 2] = p[x * 4 + 0];
      }
    }, out);
  }
  surface.Unlock();
  return failed;
}

CMjaWriter::CMjaWriter(std::uint32_t fps, bool alpha, int quality) : alpha_(alpha), quality_(quality) {
  // The header is "MJA", one byte for the alpha flag, then the frame rate as 4 bytes, low byte
  // first: 30 fps gives 1E 00 00 00.
  bytes_ = {'M', 'J', 'A', std::uint8_t(alpha ? 1 : 0)};
  for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(fps >> (8 * i)));
}

void CMjaWriter::PutRecord(const std::vector<std::uint8_t>& data) {
  const auto n = std::uint32_t(data.size());
  // Each record is its byte count, 4 bytes low first, followed by the data: a 1000-byte JPEG
  // starts with E8 03 00 00.
  for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(n >> (8 * i)));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

bool CMjaWriter::AddFrame(ISurface& surface) {
  // The first frame fixes the movie's size, and every later frame must match it.
  if (frames_ == 0) {
    width_ = surface.GetWidth();
    height_ = surface.GetHeight();
  } else if (surface.GetWidth() != width_ || surface.GetHeight() != height_) {
    return true;
  }
  if (EncodeJpeg(surface, quality_, false, jpeg_)) return true;
  PutRecord(jpeg_);
  if (alpha_) {
    if (EncodeJpeg(surface, quality_, true, jpeg_)) return true;
    PutRecord(jpeg_);
  }
  ++frames_;
  return false;
}

}  // namespace virelle
