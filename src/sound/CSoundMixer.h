#pragma once
// The mixer: every playing sound is a channel of 16-bit stereo frames at kMixRate,
// summed in 32 bits with its volume and clamped to 16 bits. The audio device's
// thread (or, headless, the frame loop) calls Mix; everything else runs on the main
// thread. Mix never decodes, allocates or locks: channels are handed over through
// atomic slots, and a removed channel is freed only after every Mix that could
// still see it has returned.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/CPcmConverter.h"

namespace virelle {

// One source as the mixer sees it: either a whole decoded sound (played once or
// looped) or a ring of frames filled by the main thread (single producer, the
// mixer the single consumer).
class CMixChannel {
 public:
  // A whole sound; `frames` are interleaved stereo samples.
  CMixChannel(std::shared_ptr<const std::vector<std::int16_t>> frames, bool loop);
  // A ring holding `capacity` frames (rounded up to a power of two).
  explicit CMixChannel(std::size_t capacity);

  // Volume 0..1000: the amplitude factor volume / 1000.
  void SetVolume(int volume) { volume_.store(volume < 0 ? 0 : volume > 1000 ? 1000 : volume, std::memory_order_relaxed); }
  int GetVolume() const { return volume_.load(std::memory_order_relaxed); }

  // Producer side of a ring: frames that fit now, and the write itself (returns frames written).
  std::size_t Writable() const;
  std::size_t Write(const std::int16_t* frames, std::size_t count);
  // No more frames will be written; the channel ends once the ring has played out.
  void EndOfData() { ended_.store(true, std::memory_order_release); }
  bool IsRing() const { return !whole_; }
  // True when the data has played out (never for a looping whole sound).
  bool IsFinished() const { return finished_.load(std::memory_order_acquire); }
  // Frames the mixer has taken so far.
  std::uint64_t Played() const { return read_.load(std::memory_order_acquire); }

  // Consumer side: adds `frames` frames times the volume into `acc`.
  void MixInto(std::int32_t* acc, std::size_t frames);

 private:
  void AddFrames(std::int32_t* acc, const std::int16_t* src, std::size_t frames, int volume);

  std::shared_ptr<const std::vector<std::int16_t>> whole_;
  bool loop_ = false;
  std::vector<std::int16_t> ring_;
  std::size_t mask_ = 0;
  std::atomic<std::uint64_t> read_{0};   // frames consumed (whole: position, wrapping when looping)
  std::atomic<std::uint64_t> write_{0};  // frames produced (ring)
  std::atomic<int> volume_{1000};
  std::atomic<bool> ended_{false};
  std::atomic<bool> finished_{false};
};

class CSoundMixer {
 public:
  static constexpr std::size_t kMaxChannels = 256;
  // Frames one Mix call may render at most (larger requests are split).
  static constexpr std::size_t kMaxBlock = 4096;

  CSoundMixer();
  ~CSoundMixer();
  CSoundMixer(const CSoundMixer&) = delete;
  CSoundMixer& operator=(const CSoundMixer&) = delete;

  // Main thread: starts mixing `channel`; true when every slot is taken.
  bool Add(std::shared_ptr<CMixChannel> channel);
  // Main thread: stops mixing it (it is kept alive until no Mix can see it).
  void Remove(const std::shared_ptr<CMixChannel>& channel);
  // Any one thread at a time: renders `frames` stereo frames into `out`.
  void Mix(std::int16_t* out, std::size_t frames);
  // Main thread: frees removed channels no Mix can still see.
  void Collect();
  std::size_t ActiveCount() const;

 private:
  std::array<std::atomic<CMixChannel*>, kMaxChannels> slots_;
  std::array<std::shared_ptr<CMixChannel>, kMaxChannels> owners_;  // main thread only
  struct Retired {
    std::shared_ptr<CMixChannel> channel;
    std::uint64_t mark;
  };
  std::vector<Retired> retired_;  // main thread only
  std::atomic<std::uint64_t> started_{0};
  std::atomic<std::uint64_t> finished_{0};
  std::vector<std::int32_t> acc_;  // sized once; Mix only writes into it
};

// 2000 x log10(volume / 1000) hundredths of a decibel (0 at 1000 and above,
// -10000 at 0 and below); the mixer applies it as the amplitude factor volume / 1000.
int VolumeToHundredthsOfDecibel(int volume);

}  // namespace virelle
