/*
 * Plays one ISound through the shared mixer, either decoded whole or streamed. OpenWithBuffer
 * checks the format, then either decodes everything into a shared frame vector or only sizes a
 * ring. Play hands the mixer a channel over that vector, or over an empty ring that Refill fills
 * from pending_, which Decode tops up from the source. Update repeats the refill while a streaming
 * channel plays. IsPlaying drops state_ back to kStopped once the channel is gone or finished.
 */
#include "sound/CMixerSound.h"

#include <algorithm>

namespace virelle {
namespace {

// Source bytes decoded per read.
constexpr std::uint32_t kReadBytes = 16384;

}  // namespace

CMixerSound::~CMixerSound() { Close(); }

bool CMixerSound::OpenWithBuffer(std::shared_ptr<ISound> sound, bool whole, int halfMs) {
  Close();
  if (!sound) return true;
  const int rate = sound->GetSamplesPerSecond(), bits = sound->GetBitsPerSample(), channels = sound->GetChannels();
  if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < kMinSoundRate || rate > kMaxSoundRate)
    return true;
  sound_ = std::move(sound);
  converter_.Reset(rate, bits, channels);
  readBuffer_.resize(kReadBytes);
  if (!whole) {
    halfMs = std::clamp(halfMs, 20, 5000);
    // The ring holds twice halfMs. With the default 250 ms that is 44100 * 250 * 2 / 1000 = 22050
    // frames, which CMixChannel rounds up to 32768.
    ringFrames_ = std::size_t(kMixRate) * std::size_t(halfMs) * 2 / 1000;
    return false;
  }
  sound_->Rewind();
  auto frames = std::make_shared<std::vector<std::int16_t>>();
  for (;;) {
    const int got = sound_->Read(readBuffer_.data(), kReadBytes);
    // A read error abandons the whole decode and falls through to Close and failure.
    if (got < 0) break;
    converter_.Convert(readBuffer_.data(), std::size_t(got), *frames);
    // The vector holds interleaved stereo samples, two per frame, so this stops once more than
    // kMaxWholeFrames frames have been decoded.
    if (frames->size() > kMaxWholeFrames * 2) break;
    // A short read marks the end of the data, and Flush adds the resampler's tail before the
    // vector is kept.
    if (std::uint32_t(got) < kReadBytes) {
      converter_.Flush(*frames);
      whole_ = std::move(frames);
      return false;
    }
  }
  Close();
  return true;
}

void CMixerSound::Close() {
  Stop();
  sound_.reset();
  whole_.reset();
  pending_.clear();
  ringFrames_ = 0;
}

bool CMixerSound::Play(bool loop) {
  if (!sound_) return true;
  Stop();
  loop_ = loop;
  if (whole_) {
    channel_ = std::make_shared<CMixChannel>(whole_, loop);
  } else {
    sound_->Rewind();
    converter_.Restart();
    pending_.clear();
    atEnd_ = false;
    channel_ = std::make_shared<CMixChannel>(ringFrames_);
    Refill();
    // Refill calls Stop on a decode error, and Stop resets channel_.
    if (!channel_) return true;  // the first decode failed
  }
  channel_->SetVolume(volume_);
  // Add returns true when every mixer slot is taken, and the channel is dropped.
  if (mixer_->Add(channel_)) {
    channel_.reset();
    return true;
  }
  state_ = loop ? kLooping : kPlayingOnce;
  return false;
}

void CMixerSound::Stop() {
  if (channel_) mixer_->Remove(channel_);
  channel_.reset();
  state_ = kStopped;
}

bool CMixerSound::Decode(std::size_t frames) {
  bool rewoundEmpty = false;
  while (pending_.size() / 2 < frames && !atEnd_) {
    const int got = sound_->Read(readBuffer_.data(), kReadBytes);
    if (got < 0) return true;
    converter_.Convert(readBuffer_.data(), std::size_t(got), pending_);
    if (std::uint32_t(got) == kReadBytes) {
      rewoundEmpty = false;
      continue;
    }
    // When looping, a short read rewinds the source. rewoundEmpty ends the loop if the first read
    // after a rewind returns no bytes.
    if (loop_ && !(rewoundEmpty && got == 0)) {
      // A sound with no data at all would rewind forever.
      rewoundEmpty = got == 0;
      sound_->Rewind();
      continue;
    }
    converter_.Flush(pending_);
    atEnd_ = true;
  }
  return false;
}

void CMixerSound::Refill() {
  std::size_t room = channel_->Writable();
  while (room > 0) {
    if (pending_.empty()) {
      if (atEnd_) break;
      if (Decode(room)) {
        // A decode error stops this player only.
        Stop();
        return;
      }
      if (pending_.empty()) continue;
    }
    // pending_ counts samples, so halving gives frames, and written frames are erased as written *
    // 2 samples.
    const std::size_t written = channel_->Write(pending_.data(), std::min(pending_.size() / 2, room));
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(written * 2));
    room -= written;
  }
  // The end is signalled only after every pending frame is in the ring, so the mixer plays it all
  // before finishing.
  if (atEnd_ && pending_.empty()) channel_->EndOfData();
}

void CMixerSound::Update() {
  if (state_ != kStopped && channel_ && channel_->IsRing()) Refill();
  mixer_->Collect();
}

int CMixerSound::IsPlaying() {
  if (state_ != kStopped && (!channel_ || channel_->IsFinished())) Stop();
  return state_;
}

void CMixerSound::SetVolume(int volume) {
  volume_ = std::clamp(volume, 0, 1000);
  if (channel_) channel_->SetVolume(volume_);
}

}  // namespace virelle
