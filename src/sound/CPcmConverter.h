#pragma once
// Turns a source's PCM (8-bit unsigned or 16-bit signed, mono or stereo, any rate)
// into the mixer's format: 16-bit signed stereo at kMixRate. Equal rates pass the
// samples through unchanged; other rates are resampled by linear interpolation,
// which keeps pitch and length right.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace virelle {

inline constexpr int kMixRate = 44100;

class CPcmConverter {
 public:
  CPcmConverter() = default;
  CPcmConverter(int rate, int bits, int channels) { Reset(rate, bits, channels); }
  void Reset(int rate, int bits, int channels);
  // Appends the stereo frames of `bytes` to `out`; a partial frame waits for the next call.
  void Convert(const void* bytes, std::size_t count, std::vector<std::int16_t>& out);
  // Appends interleaved 16-bit samples (push sources).
  void ConvertSamples(const std::int16_t* samples, std::size_t frames, std::vector<std::int16_t>& out);
  // The resampler's last held source frame is let out at the end of the data.
  void Flush(std::vector<std::int16_t>& out);
  // Forget buffered input and interpolation state (a rewound source).
  void Restart();
  int Rate() const { return rate_; }

 private:
  void Resample(std::int16_t left, std::int16_t right, std::vector<std::int16_t>& out);

  int rate_ = kMixRate;
  int bits_ = 16;
  int channels_ = 2;
  std::uint64_t step_ = 1ull << 32;  // source frames per output frame, 32.32
  std::uint64_t position_ = 0;       // next output position past `prev_`, 32.32
  std::int16_t prev_[2] = {0, 0};
  bool primed_ = false;
  unsigned char partial_[4] = {};
  std::size_t partialCount_ = 0;
};

}  // namespace virelle
