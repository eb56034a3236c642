#pragma once
// A mixer source fed by pushing PCM (a movie's sound track): 16-bit samples of any
// rate, mono or stereo, converted and queued on the main thread, played as they
// come. It plays until EndOfData is called and the queue has run out.
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/CPcmConverter.h"
#include "sound/CSoundMixer.h"
#include "sound/ISound.h"

namespace virelle {

class CPushSound {
 public:
  // `queueMs` of converted audio can wait at most.
  CPushSound(std::shared_ptr<CSoundMixer> mixer, int rate, int channels, int queueMs = 1000);
  ~CPushSound();
  CPushSound(const CPushSound&) = delete;
  CPushSound& operator=(const CPushSound&) = delete;

  // Starts mixing (true when the mixer is full); Stop takes it out again.
  bool Start();
  void Stop();
  // Queues `frames` interleaved frames; returns how many were taken (the rest did
  // not fit: push them again later).
  std::size_t Push(const std::int16_t* samples, std::size_t frames);
  // Source frames that fit now.
  std::size_t Writable() const;
  void EndOfData();
  // Playing until the pushed data has played out after EndOfData.
  bool IsPlaying() const { return channel_ && running_ && !channel_->IsFinished(); }
  void SetVolume(int volume) { channel_->SetVolume(volume); }
  // Output frames (44100 Hz) played so far: the clock of the pushed stream.
  std::uint64_t Played() const { return channel_->Played(); }

 private:
  std::shared_ptr<CSoundMixer> mixer_;
  std::shared_ptr<CMixChannel> channel_;
  CPcmConverter converter_;
  std::vector<std::int16_t> converted_;
  int rate_;
  bool running_ = false;
};

}  // namespace virelle
