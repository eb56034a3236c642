#pragma once
// Tweens: an integer property animated over time on an easing curve, with delay,
// repeats and back-and-forth cycles; queues that run tweens one after another; and
// the process-wide registry that advances every tween once per frame.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace virelle {

class ITween {
 public:
  virtual ~ITween() = default;
  // Advances to `now` (milliseconds); true when the tween has ended.
  virtual bool Update(std::uint32_t now) = 0;
  // Ends where it is; the end action does not run.
  virtual void Stop() = 0;
  // Jumps to the final value, ends, and runs the end action.
  virtual void Finish() = 0;
  virtual bool IsEnded() const = 0;
};

template <typename T>
class TTween : public ITween {
 public:
  using Setter = std::function<void(T)>;
  using OnEnd = std::function<void()>;

  TTween(Setter setter, double from, double to, int duration, int delay = 0, int ease = 0)
      : ease_(ease), from_(from), to_(to), duration_(duration), delay_(delay), setter_(std::move(setter)) {}

  // -1 repeats or reverses forever. Repeats come before reversals.
  void SetRepeat(int repeat) { repeat_ = repeat; }
  void SetYoyo(int yoyo) { yoyo_ = yoyo; }
  void SetOnEnd(OnEnd onEnd) { onEnd_ = std::move(onEnd); }
  void SetShape(double overshoot, double period) { overshoot_ = overshoot; period_ = period; }
  bool IsEnded() const override { return ended_; }

  bool Update(std::uint32_t now) override;
  void Stop() override { ended_ = true; }
  void Finish() override;

 private:
  void End();

  int ease_;
  double overshoot_ = 0;
  double period_ = 0;
  double from_;
  double to_;
  int duration_;
  int delay_;
  bool started_ = false;
  std::uint32_t startTime_ = 0;
  std::uint32_t endTime_ = 0;
  int repeat_ = 0;
  int yoyo_ = 0;
  bool ended_ = false;
  Setter setter_;
  OnEnd onEnd_;
};

extern template class TTween<int>;

// Runs its tweens strictly one after another.
class CTweenQueue : public ITween {
 public:
  void Push(std::unique_ptr<ITween> tween) { queue_.push_back(std::move(tween)); }
  bool Empty() const { return queue_.empty(); }
  bool IsEnded() const override { return queue_.empty(); }
  bool Update(std::uint32_t now) override;
  void Stop() override;
  void Finish() override;

 private:
  std::deque<std::unique_ptr<ITween>> queue_;
};

// The process-wide registry: handles come from a counter that only increases.
class CTweenRegistry {
 public:
  static CTweenRegistry& GetInstance();
  static void DeleteInstance();

  int Register(std::unique_ptr<ITween> tween);
  bool IsRegistered(int handle) const { return tweens_.count(handle) != 0; }
  // Null when the handle is not registered.
  ITween* Find(int handle) const;
  // Updates every tween in handle order, then deletes those that ended.
  void UpdateTweens(std::uint32_t now);
  void DeleteAllTweens() { tweens_.clear(); }
  std::size_t GetCount() const { return tweens_.size(); }

 private:
  std::map<int, std::unique_ptr<ITween>> tweens_;
  int next_ = 1;
};

}  // namespace virelle
