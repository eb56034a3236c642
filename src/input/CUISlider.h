#pragma once
// A slider drawn from a track image and a thumb image. While the player drags the
// thumb along the track, the slide callback receives the value of its position,
// from "var_min" at the track's start to "var_max" at its end.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "graphics/CDisplayObject.h"
#include "graphics/CGraphicsContext.h"
#include "graphics/ILayer.h"

namespace virelle {

class CUISlider : public CDisplayObject {
 public:
  // The values of the property map: integers, image paths and the callback.
  struct Properties {
    std::map<std::string, int> numbers;       // "x", "y", "width"/"height", "var_min", "var_max", "var_now"
    std::map<std::string, std::string> paths; // "background_path", "controller_path"
    std::function<void(int)> onslide;
  };

  explicit CUISlider(CGraphicsContext& context) : context_(context) {}
  ~CUISlider() override;
  std::shared_ptr<IDisplayObject> Clone(bool) const override { return nullptr; }

  // True on failure: a missing property or an image that cannot be loaded.
  virtual bool Init(const Properties& properties);

  bool IsHorizontal() const { return horizontal_; }
  int GetThumbPosition() const { return thumb_; }
  bool IsDragging() const { return dragging_; }

 protected:
  void OnUpdate(const CMatrix2D& world, float alpha, int flags) override;
  void OnRender(const CMatrix2D& world, float alpha, int flags) override;

 private:
  int ThumbLength() const;
  int Travel() const;  // how far the thumb can move: track length - thumb length
  void PlaceThumb();

  CGraphicsContext& context_;
  bool horizontal_ = true;
  std::shared_ptr<ILayer> track_;
  std::shared_ptr<ILayer> thumb_layer_;
  int x_ = 0, y_ = 0, length_ = 0;
  int min_ = 0, range_ = 0;
  std::function<void(int)> onslide_;
  bool dragging_ = false;
  float last_ = 0.0f;
  int thumb_ = 0;  // the thumb's start on the slider's axis
};

}  // namespace virelle
