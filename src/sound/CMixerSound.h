#pragma once
// The player on our own mixer. A whole-file player decodes and converts its sound at
// Open; a streaming player keeps a ring of about half a second that Update refills
// on the main thread. The mixer's thread only reads what is already converted.
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/CPcmConverter.h"
#include "sound/CSoundMixer.h"
#include "sound/ISoundPlayer.h"

namespace virelle {

class CMixerSound : public ISoundPlayer {
 public:
  // The longest sound decoded whole (about ten minutes); longer ones fail to open.
  static constexpr std::size_t kMaxWholeFrames = std::size_t(kMixRate) * 600;
  static constexpr int kDefaultHalfMs = 250;

  explicit CMixerSound(std::shared_ptr<CSoundMixer> mixer) : mixer_(std::move(mixer)) {}
  ~CMixerSound() override;
  CMixerSound(const CMixerSound&) = delete;
  CMixerSound& operator=(const CMixerSound&) = delete;

  bool Open(std::shared_ptr<ISound> sound, bool whole) override { return OpenWithBuffer(std::move(sound), whole, kDefaultHalfMs); }
  void Close() override;
  void Update() override;
  bool Play(bool loop) override;
  void Stop() override;
  int IsPlaying() override;
  int GetVolume() const override { return volume_; }
  void SetVolume(int volume) override;
  bool OpenWithBuffer(std::shared_ptr<ISound> sound, bool whole, int halfMs) override;

 private:
  // Decodes into `pending_` until it holds `frames` frames or the data ends; true on a decode error.
  bool Decode(std::size_t frames);
  void Refill();

  std::shared_ptr<CSoundMixer> mixer_;
  std::shared_ptr<ISound> sound_;
  std::shared_ptr<const std::vector<std::int16_t>> whole_;
  std::shared_ptr<CMixChannel> channel_;
  CPcmConverter converter_;
  std::vector<std::int16_t> pending_;  // converted frames waiting for room in the ring
  std::vector<unsigned char> readBuffer_;
  std::size_t ringFrames_ = 0;
  int state_ = kStopped;
  int volume_ = 1000;
  bool loop_ = false;
  bool atEnd_ = false;
};

class CMixerSoundFactory : public ISoundPlayerFactory {
 public:
  explicit CMixerSoundFactory(std::shared_ptr<CSoundMixer> mixer) : mixer_(std::move(mixer)) {}
  std::unique_ptr<ISoundPlayer> Create() override { return std::make_unique<CMixerSound>(mixer_); }

 private:
  std::shared_ptr<CSoundMixer> mixer_;
};

}  // namespace virelle
