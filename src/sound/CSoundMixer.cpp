/*
 * Mixes up to kMaxChannels channels into clamped 16-bit stereo. A channel reads either a shared
 * whole-sound vector, optionally looping, or a single-producer ring. The ring's write_ and read_
 * counters only grow and are masked into a power-of-two buffer. The main thread owns owners_ and
 * publishes raw pointers through atomic slots_, which Mix on the audio thread reads alone. A
 * removed channel is kept in retired_ until every Mix started before its removal has finished, and
 * Collect then releases it.
 */
#include "sound/CSoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace virelle {

CMixChannel::CMixChannel(std::shared_ptr<const std::vector<std::int16_t>> frames, bool loop)
    : whole_(std::move(frames)), loop_(loop) {
  if (!whole_) whole_ = std::make_shared<const std::vector<std::int16_t>>();
  // Fewer than two samples is not even one frame, so such a channel is finished from the start.
  if (whole_->size() < 2) finished_.store(true);
}

CMixChannel::CMixChannel(std::size_t capacity) {
  std::size_t size = 1;
  while (size < capacity) size <<= 1;
  ring_.assign(size * 2, 0);
  mask_ = size - 1;
}

std::size_t CMixChannel::Writable() const {
  if (whole_) return 0;
  // Both counters only grow, so their difference is the number of written frames not yet mixed. A
  // whole-sound channel has no room.
  return (mask_ + 1) - std::size_t(write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

std::size_t CMixChannel::Write(const std::int16_t* frames, std::size_t count) {
  count = std::min(count, Writable());
  std::uint64_t w = write_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < count; ++i, ++w) {
    const std::size_t at = std::size_t(w & mask_) * 2;
    ring_[at] = frames[2 * i];
    ring_[at + 1] = frames[2 * i + 1];
  }
  // The release store makes the samples visible before the mixer can see the new count.
  write_.store(w, std::memory_order_release);
  return count;
}

void CMixChannel::AddFrames(std::int32_t* acc, const std::int16_t* src, std::size_t frames, int volume) {
  const std::size_t n = frames * 2;
  if (volume >= 1000) {
    for (std::size_t i = 0; i < n; ++i) acc[i] += src[i];
  } else if (volume > 0) {
    // The volume is in thousandths: 500 halves each sample, and 0 adds nothing.
    for (std::size_t i = 0; i < n; ++i) acc[i] += std::int32_t(src[i]) * volume / 1000;
  }
}

void CMixChannel::MixInto(std::int32_t* acc, std::size_t frames) {
  if (finished_.load(std::memory_order_relaxed)) return;
  const int volume = volume_.load(std::memory_order_relaxed);
  if (whole_) {
    const std::size_t total = whole_->size() / 2;
    std::uint64_t pos = read_.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < frames) {
      if (pos >= total) {
        if (!loop_) {
          finished_.store(true, std::memory_order_release);
          break;
        }
        pos = 0;
      }
      const std::size_t n = std::min<std::size_t>(frames - done, total - std::size_t(pos));
      AddFrames(acc + done * 2, whole_->data() + pos * 2, n, volume);
      pos += n;
      done += n;
    }
    // This is checked again after the loop, so a channel that ended exactly on the last requested
    // frame is marked finished now.
    if (!loop_ && pos >= total) finished_.store(true, std::memory_order_release);
    read_.store(pos, std::memory_order_release);
    return;
  }
  // Ring: what the producer has written; an underrun is silence for this channel.
  const bool ended = ended_.load(std::memory_order_acquire);
  const std::uint64_t w = write_.load(std::memory_order_acquire);
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  std::size_t done = 0;
  while (done < frames && r < w) {
    const std::size_t at = std::size_t(r & mask_);
    // Each span stops at the buffer's end, so AddFrames always reads contiguous samples and wraps
    // on the next pass.
    const std::size_t n = std::min<std::size_t>({frames - done, std::size_t(w - r), mask_ + 1 - at});
    AddFrames(acc + done * 2, ring_.data() + at * 2, n, volume);
    r += n;
    done += n;
  }
  read_.store(r, std::memory_order_release);
  if (ended && r == w) finished_.store(true, std::memory_order_release);
}

CSoundMixer::CSoundMixer() : acc_(kMaxBlock * 2) {
  for (auto& slot : slots_) slot.store(nullptr, std::memory_order_relaxed);
}

CSoundMixer::~CSoundMixer() = default;

bool CSoundMixer::Add(std::shared_ptr<CMixChannel> channel) {
  Collect();
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    // A taken slot is skipped, and the loop falls through to return true when none is free.
    if (owners_[i]) continue;
    owners_[i] = std::move(channel);
    slots_[i].store(owners_[i].get(), std::memory_order_release);
    return false;
  }
  return true;
}

void CSoundMixer::Remove(const std::shared_ptr<CMixChannel>& channel) {
  if (!channel) return;
  for (std::size_t i = 0; i < kMaxChannels; ++i) {
    if (owners_[i] != channel) continue;
    slots_[i].store(nullptr);  // sequentially consistent with Mix's count
    // Every Mix started so far may still hold the pointer.
    retired_.push_back({std::move(owners_[i]), started_.load()});
    owners_[i].reset();
  }
  Collect();
}

void CSoundMixer::Collect() {
  const std::uint64_t done = finished_.load(std::memory_order_acquire);
  std::erase_if(retired_, [done](const Retired& r) { return r.mark <= done; });
}

std::size_t CSoundMixer::ActiveCount() const {
  return std::size_t(std::count_if(owners_.begin(), owners_.end(), [](const auto& o) { return o != nullptr; }));
}

void CSoundMixer::Mix(std::int16_t* out, std::size_t frames) {
  // The count is raised before any slot is loaded. With Remove's sequentially consistent store, a
  // Mix that can still see a removed pointer is already counted in its mark.
  started_.fetch_add(1);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kMaxBlock);
    std::int32_t* acc = acc_.data();
    std::fill(acc, acc + n * 2, 0);
    for (auto& slot : slots_)
      if (CMixChannel* channel = slot.load()) channel->MixInto(acc, n);
    // The 32-bit sum of several channels can exceed 16 bits, so it is clamped rather than allowed
    // to wrap.
    for (std::size_t i = 0; i < n * 2; ++i) out[i] = std::int16_t(std::clamp(acc[i], -32768, 32767));
    out += n * 2;
    frames -= n;
  }
  finished_.fetch_add(1, std::memory_order_acq_rel);
}

// Maps volume in thousandths to hundredths of a decibel. For example, 500 gives 2000 * log10(0.5),
// about -602.
int VolumeToHundredthsOfDecibel(int volume) {
  if (volume >= 1000) return 0;
  if (volume <= 0) return -10000;
  return int(std::lround(2000.0 * std::log10(double(volume) / 1000.0)));
}

}  // namespace virelle
