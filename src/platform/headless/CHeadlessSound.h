#pragma once
// The headless audio sink: the frame loop renders the mixer by the virtual clock,
// and with a file name everything mixed is written to a 44100 Hz 16-bit stereo
// WAVE file (its sizes are filled in by Finish).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sound/CSoundMixer.h"
#include "sound/ISoundDevice.h"

namespace virelle {

class CHeadlessSound : public ISoundDevice {
 public:
  explicit CHeadlessSound(std::shared_ptr<CSoundMixer> mixer) : mixer_(std::move(mixer)) {}
  ~CHeadlessSound() override;
  CHeadlessSound(const CHeadlessSound&) = delete;
  CHeadlessSound& operator=(const CHeadlessSound&) = delete;

  // Starts writing `path`; true when it cannot be created.
  bool OpenOutput(const std::string& path);
  bool IsClockDriven() const override { return true; }
  void Advance(std::size_t frames) override;
  bool Finish() override;

 private:
  std::shared_ptr<CSoundMixer> mixer_;
  std::vector<std::int16_t> buffer_;
  std::FILE* out_ = nullptr;
  std::uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace virelle
