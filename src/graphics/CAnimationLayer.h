#pragma once
// A flipbook: display objects by start time (milliseconds from the animation's
// start), of which the one due now is drawn. An empty entry is the loop end: at
// its time the animation starts over. Scripts build it with the "anime" tag.
#include <cstdint>
#include <map>
#include <memory>

#include "graphics/CDisplayObject.h"
#include "graphics/EngineClock.h"

namespace virelle {

class CAnimationLayer : public CDisplayObject {
 public:
  using Frames = std::map<std::int32_t, std::shared_ptr<IDisplayObject>>;

  // Size of the frame at time 0 (left, top, 0, 0 without one).
  int GetRight() const override;
  int GetBottom() const override;
  int GetWidth() const override;
  int GetHeight() const override;
  std::shared_ptr<IDisplayObject> Clone(bool copyState) const override;

  // Starts over now with `object` as the only frame, at time 0.
  virtual void SetFirst(std::shared_ptr<IDisplayObject> object);
  // Puts `object` at `time`, replacing a frame there; an empty object is the loop end.
  virtual void AddFrame(std::shared_ptr<IDisplayObject> object, std::int32_t time);

  const Frames& GetFrames() const { return frames_; }
  std::uint32_t GetStartTime() const { return startTime_; }

 protected:
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  const IDisplayObject* First() const;

  Frames frames_;
  std::uint32_t startTime_ = 0;
  CMovingPictureToken moving_;
};

}  // namespace virelle
