#pragma once
// A player of one sound, and the factory that makes players for a sound manager.
// Operations that can fail return true on failure.
#include <memory>

#include "sound/ISound.h"

namespace virelle {

class ISoundPlayer {
 public:
  enum { kStopped = 0, kPlayingOnce = 1, kLooping = 2 };
  virtual ~ISoundPlayer() = default;
  // `whole` decodes the sound at once; otherwise it streams through a ring refilled by Update.
  virtual bool Open(std::shared_ptr<ISound> sound, bool whole) = 0;
  virtual void Close() = 0;
  // Refills a streaming player's ring (once per frame, main thread).
  virtual void Update() = 0;
  virtual bool Play(bool loop) = 0;
  virtual void Stop() = 0;
  // 0 stopped, 1 playing once, 2 looping.
  virtual int IsPlaying() = 0;
  virtual int GetVolume() const = 0;
  // 0..1000.
  virtual void SetVolume(int volume) = 0;
  // `halfMs`: milliseconds per half of a streaming ring.
  virtual bool OpenWithBuffer(std::shared_ptr<ISound> sound, bool whole, int halfMs) = 0;
};

class ISoundPlayerFactory {
 public:
  virtual ~ISoundPlayerFactory() = default;
  virtual std::unique_ptr<ISoundPlayer> Create() = 0;
};

}  // namespace virelle
