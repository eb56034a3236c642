#include "platform/headless/CHeadlessSound.h"

#include <algorithm>
#include <cstring>

namespace virelle {
namespace {

void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The 44-byte header of a 44100 Hz 16-bit stereo PCM WAVE file with `dataBytes` of data.
void MakeHeader(unsigned char* h, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put32(h + 20, 1 | 2u << 16);  // PCM, two channels
  Put32(h + 24, 44100);
  Put32(h + 28, 44100 * 4);
  Put32(h + 32, 4 | 16u << 16);  // block align, bits
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

// A WAVE file's sizes are 32-bit: stop writing before they overflow.
constexpr std::uint64_t kMaxFrames = (0xffffffffull - 36) / 4;

}  // namespace

CHeadlessSound::~CHeadlessSound() { Finish(); }

bool CHeadlessSound::OpenOutput(const std::string& path) {
  out_ = std::fopen(path.c_str(), "wb");
  if (!out_) return true;
  unsigned char header[44];
  MakeHeader(header, 0);
  failed_ = std::fwrite(header, 1, sizeof header, out_) != sizeof header;
  return failed_;
}

void CHeadlessSound::Advance(std::size_t frames) {
  if (frames == 0) return;
  buffer_.resize(frames * 2);
  mixer_->Mix(buffer_.data(), frames);
  if (!out_ || failed_) return;
  const std::size_t n = std::size_t(std::min<std::uint64_t>(frames, kMaxFrames - frames_));
  // Samples are stored little-endian, which is the machine's order here.
  if (std::fwrite(buffer_.data(), 4, n, out_) != n) failed_ = true;
  frames_ += n;
}

bool CHeadlessSound::Finish() {
  if (!out_) return failed_;
  unsigned char header[44];
  MakeHeader(header, std::uint32_t(frames_ * 4));
  if (std::fseek(out_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, out_) != sizeof header)
    failed_ = true;
  if (std::fclose(out_) != 0) failed_ = true;
  out_ = nullptr;
  return failed_;
}

}  // namespace virelle
