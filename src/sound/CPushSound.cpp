/*
 * Queues pushed 16-bit PCM into a ring channel of the shared mixer, converting it to the mix
 * format on the caller's thread. Push caps the frames it takes at Writable, so the converted
 * output fits the ring. EndOfData writes the resampler's tail and marks the ring ended, so the
 * channel finishes once the queue plays out.
 */
#include "sound/CPushSound.h"

#include <algorithm>

namespace virelle {

CPushSound::CPushSound(std::shared_ptr<CSoundMixer> mixer, int rate, int channels, int queueMs)
    : mixer_(std::move(mixer)),
      converter_(std::clamp(rate, kMinSoundRate, kMaxSoundRate), 16, channels),
      rate_(converter_.Rate()) {
  channel_ = std::make_shared<CMixChannel>(std::size_t(kMixRate) * std::size_t(std::clamp(queueMs, 50, 10000)) / 1000);
}

CPushSound::~CPushSound() { Stop(); }

bool CPushSound::Start() {
  if (running_) return false;
  if (mixer_->Add(channel_)) return true;
  running_ = true;
  return false;
}

void CPushSound::Stop() {
  if (running_) mixer_->Remove(channel_);
  running_ = false;
}

std::size_t CPushSound::Writable() const {
  // Source frames whose converted frames surely fit (one spare for interpolation).
  const std::uint64_t room = channel_->Writable();
  // Example: 1000 free output frames at 22050 Hz allow 500 source frames, less one kept spare,
  // giving 499.
  const std::uint64_t frames = room * std::uint64_t(rate_) / kMixRate;
  return frames > 1 ? std::size_t(frames - 1) : 0;
}

std::size_t CPushSound::Push(const std::int16_t* samples, std::size_t frames) {
  frames = std::min(frames, Writable());
  if (frames == 0) return 0;
  converted_.clear();
  converter_.ConvertSamples(samples, frames, converted_);
  channel_->Write(converted_.data(), converted_.size() / 2);
  return frames;
}

void CPushSound::EndOfData() {
  converted_.clear();
  converter_.Flush(converted_);
  channel_->Write(converted_.data(), converted_.size() / 2);
  channel_->EndOfData();
}

}  // namespace virelle
