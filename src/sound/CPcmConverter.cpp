/*
 * Converts source PCM to 16-bit stereo at kMixRate. Convert splits raw bytes into frames, carrying
 * an incomplete frame across calls in partial_, while ConvertSamples takes 16-bit samples
 * directly; both feed each frame to Resample. Resample advances a 32.32 fixed-point output
 * position between the previous and the current source frame. Flush emits the positions left after
 * the last frame. Restart clears that position and any partial bytes, for use when the source is
 * rewound.
 */
#include "sound/CPcmConverter.h"

namespace virelle {

void CPcmConverter::Reset(int rate, int bits, int channels) {
  rate_ = rate > 0 ? rate : kMixRate;
  bits_ = bits == 8 ? 8 : 16;
  channels_ = channels == 1 ? 1 : 2;
  // Example: a 22050 Hz source gives step 2^31, half a source frame per output frame, so each
  // source frame yields two output frames.
  step_ = (std::uint64_t(rate_) << 32) / kMixRate;
  Restart();
}

void CPcmConverter::Restart() {
  position_ = 0;
  prev_[0] = prev_[1] = 0;
  primed_ = false;
  partialCount_ = 0;
}

void CPcmConverter::Resample(std::int16_t left, std::int16_t right, std::vector<std::int16_t>& out) {
  if (rate_ == kMixRate) {
    out.push_back(left);
    out.push_back(right);
    return;
  }
  if (!primed_) {
    // The first output frame is the first source frame.
    primed_ = true;
    prev_[0] = left;
    prev_[1] = right;
    out.push_back(left);
    out.push_back(right);
    position_ = step_;
    return;
  }
  // Output positions in [prev, current) are interpolated between the two frames.
  constexpr std::uint64_t kOne = 1ull << 32;
  while (position_ < kOne) {
    // The top 16 bits of the fraction weight the current frame. For example, position 2^31 gives f
    // = 32768, the midpoint of prev_ and the current frame.
    const std::int64_t f = std::int64_t(position_ >> 16);  // 16-bit fraction
    out.push_back(std::int16_t(prev_[0] + ((std::int64_t(left) - prev_[0]) * f >> 16)));
    out.push_back(std::int16_t(prev_[1] + ((std::int64_t(right) - prev_[1]) * f >> 16)));
    position_ += step_;
  }
  // The overshoot past one source frame is kept, so the next frame continues the same phase.
  position_ -= kOne;
  prev_[0] = left;
  prev_[1] = right;
}

void CPcmConverter::Convert(const void* bytes, std::size_t count, std::vector<std::int16_t>& out) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  const std::size_t frameBytes = std::size_t(bits_ / 8 * channels_);
  auto sample = [this](const unsigned char* s, int channel) -> std::int16_t {
    // The byte 128 maps to 0, 0 to -32768, and 255 to 32512. 16-bit samples are read
    // little-endian.
    if (bits_ == 8) return std::int16_t((int(s[channel]) - 128) * 256);  // 8-bit WAVE is unsigned
    return std::int16_t(std::uint16_t(s[2 * channel] | s[2 * channel + 1] << 8));
  };
  auto frame = [&](const unsigned char* s) {
    const std::int16_t left = sample(s, 0);
    Resample(left, channels_ == 2 ? sample(s, 1) : left, out);
  };
  // Bytes left over from the previous call are completed into a frame first, so frame boundaries
  // stay aligned.
  while (partialCount_ > 0 && count > 0) {
    partial_[partialCount_++] = *p++;
    --count;
    if (partialCount_ == frameBytes) {
      frame(partial_);
      partialCount_ = 0;
    }
  }
  for (; count >= frameBytes; p += frameBytes, count -= frameBytes) frame(p);
  while (count-- > 0) partial_[partialCount_++] = *p++;
}

void CPcmConverter::ConvertSamples(const std::int16_t* samples, std::size_t frames, std::vector<std::int16_t>& out) {
  for (std::size_t i = 0; i < frames; ++i) {
    const std::int16_t left = samples[i * std::size_t(channels_)];
    Resample(left, channels_ == 2 ? samples[i * 2 + 1] : left, out);
  }
}

void CPcmConverter::Flush(std::vector<std::int16_t>& out) {
  if (rate_ == kMixRate || !primed_) return;
  // The positions between the last frame and where the next would have come.
  while (position_ < (1ull << 32)) {
    out.push_back(prev_[0]);
    out.push_back(prev_[1]);
    position_ += step_;
  }
  primed_ = false;
}

}  // namespace virelle
