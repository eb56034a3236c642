#pragma once
// Where the mixer's output goes: an audio device that pulls from the mixer on its
// own thread, or (headless) a sink that the frame loop drives by the virtual clock.
#include <cstddef>
#include <cstdint>

namespace virelle {

class ISoundDevice {
 public:
  virtual ~ISoundDevice() = default;
  // True when the frame loop must render the audio (no device pulls it).
  virtual bool IsClockDriven() const = 0;
  // Renders `frames` stereo frames now (clock-driven sinks only).
  virtual void Advance(std::size_t frames) { (void)frames; }
  // Ends the output (writes what a sink keeps); true when that failed.
  virtual bool Finish() { return false; }
};

// The audio frames of the virtual clock before frame `index`: frame k's time is
// 1000 + floor(k x 17066 / 1024) ms, and frame k's sound starts at sample
// floor((time - 1000) x 441 / 10) of a 44100 Hz stream.
inline std::uint64_t VirtualClockSample(std::uint64_t index) { return index * 17066 / 1024 * 441 / 10; }

}  // namespace virelle
