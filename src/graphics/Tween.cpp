/*
 * Drives tweens through time. On each Update a TTween computes its eased value and passes it to
 * its setter, truncated to int. CTweenQueue forwards Update to its front tween only and moves on
 * when that tween ends. CTweenRegistry owns tweens under integer handles, advances all of them on
 * each UpdateTweens, and drops those that report an end. A tween's timing starts on its first
 * Update, not when it is made.
 */
#include "graphics/Tween.h"

#include <climits>
#include <vector>

#include "graphics/Easing.h"

namespace virelle {

namespace {
// Truncation toward zero, kept within the int range.
int ToValue(double v) {
  // NaN fails both tests and gives 0, and values at or below -2^31 give INT_MIN; otherwise 2.9
  // gives 2 and -2.9 gives -2.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT_MIN;
  if (v >= 2147483647.0) return INT_MAX;
  return static_cast<int>(v);
}
}  // namespace

template <typename T>
bool TTween<T>::Update(std::uint32_t now) {
  if (ended_) return true;
  if (!started_) {
    started_ = true;
    // The clock starts on the first Update: at now 1000 with delay 200 and duration 500, the tween
    // runs from 1200 to 1700.
    startTime_ = now + static_cast<std::uint32_t>(delay_);
    endTime_ = startTime_ + static_cast<std::uint32_t>(duration_);
  }
  double v;
  if (now <= startTime_) {
    v = from_;
  } else if (now < endTime_) {
    v = Ease(ease_, static_cast<double>(now - startTime_), from_, to_ - from_,
             static_cast<double>(endTime_ - startTime_), overshoot_, period_);
  } else {
    v = to_;
  }
  if (setter_) setter_(ToValue(v));
  // The exact end value is reached only once now reaches the end time, unless from_ already equals
  // to_.
  if (v != to_) return false;

  // The cycle reached its end value: the next cycle starts at the exact end time.
  const std::uint32_t length = endTime_ - startTime_;
  if (repeat_ != 0) {
    startTime_ = endTime_;
    endTime_ += length;
    // A count of -1 is never decremented, so it repeats without end; a count of 2 gives two more
    // cycles after the first.
    if (repeat_ != -1) --repeat_;
    return false;
  }
  if (yoyo_ != 0) {
    std::swap(from_, to_);
    startTime_ = endTime_;
    endTime_ += length;
    if (yoyo_ != -1) --yoyo_;
    return false;
  }
  End();
  return true;
}

template <typename T>
void TTween<T>::Finish() {
  if (ended_) return;
  // With an odd number of reversals left, the tween would come to rest at its current from_: yoyo
  // 1 ends at from_, yoyo 2 at to_.
  const bool endsAtStart = yoyo_ > 0 && yoyo_ % 2 == 1;
  if (setter_) setter_(ToValue(endsAtStart ? from_ : to_));
  End();
}

template <typename T>
void TTween<T>::End() {
  ended_ = true;
  if (onEnd_) onEnd_();
}

template class TTween<int>;

bool CTweenQueue::Update(std::uint32_t now) {
  while (!queue_.empty()) {
    // When a tween ends, the next one gets its first Update in this same call, so its timing
    // starts at this now.
    if (!queue_.front()->Update(now)) return false;
    queue_.pop_front();
  }
  return true;
}

void CTweenQueue::Stop() {
  while (!queue_.empty()) {
    // Each tween is taken off the queue before it is stopped, so the loop only ever sees tweens
    // still queued.
    std::unique_ptr<ITween> tween = std::move(queue_.front());
    queue_.pop_front();
    tween->Stop();
  }
}

void CTweenQueue::Finish() {
  while (!queue_.empty()) {
    std::unique_ptr<ITween> tween = std::move(queue_.front());
    queue_.pop_front();
    tween->Finish();
  }
}

namespace {
std::unique_ptr<CTweenRegistry>& Instance() {
  static std::unique_ptr<CTweenRegistry> instance;
  return instance;
}
}  // namespace

CTweenRegistry& CTweenRegistry::GetInstance() {
  // Made on first use; after DeleteInstance, the next GetInstance makes a new registry whose
  // handles count from 1 again.
  if (!Instance()) Instance() = std::make_unique<CTweenRegistry>();
  return *Instance();
}

void CTweenRegistry::DeleteInstance() { Instance().reset(); }

int CTweenRegistry::Register(std::unique_ptr<ITween> tween) {
  const int handle = next_++;
  tweens_[handle] = std::move(tween);
  return handle;
}

ITween* CTweenRegistry::Find(int handle) const {
  auto it = tweens_.find(handle);
  return it == tweens_.end() ? nullptr : it->second.get();
}

void CTweenRegistry::UpdateTweens(std::uint32_t now) {
  // End actions may register or stop tweens: walk a snapshot of the handles.
  std::vector<int> handles;
  handles.reserve(tweens_.size());
  for (const auto& entry : tweens_) handles.push_back(entry.first);
  std::vector<int> ended;
  for (int handle : handles) {
    // Null when an end action has already removed the handle; a tween registered by an end action
    // gets its first update on the next call.
    ITween* tween = Find(handle);
    if (tween != nullptr && tween->Update(now)) ended.push_back(handle);
  }
  for (int handle : ended) tweens_.erase(handle);
}

}  // namespace virelle
