#pragma once
// The frame clock: 60 frames a second on a 1/1024 ms scale with a carried
// remainder, so the long-term rate does not drift although sleeps only have
// millisecond resolution.
#include <cstdint>
#include <functional>

namespace virelle {

class CFps {
 public:
  using NowFunction = std::function<std::uint32_t()>;
  using SleepFunction = std::function<void(std::uint32_t)>;

  CFps(NowFunction now, SleepFunction sleep, int framesPerSecond = 60);
  virtual ~CFps() = default;

  // Waits for the next frame and stores its time.
  void Wait();

  std::uint32_t FrameTime() const { return frameTime_; }
  bool IsLate() const { return late_; }
  void SetNoThrottle(bool on) { noThrottle_ = on; }
  std::int64_t Period() const { return period_; }
  std::int64_t Remainder() const { return remainder_; }

 private:
  void Reset();

  NowFunction now_;
  SleepFunction sleep_;
  int fps_;
  std::int64_t period_ = 0;     // 1/1024 ms
  std::uint32_t frameTime_ = 0;  // ms
  std::int64_t base_ = 0;       // 1/1024 ms, 0 for none
  std::int64_t remainder_ = 0;  // 1/1024 ms
  bool late_ = false;
  bool noThrottle_ = false;
};

}  // namespace virelle
