/*
 * Builds a slider from a property set and moves its thumb with the pointer. Init checks every
 * required property, loads the track and thumb images through the context's surface cache, gives
 * each its own layer and places the thumb from the variable's current value. Each frame OnUpdate
 * updates both layers, starts a drag when a press lands on the thumb and, while the pointer stays
 * down, moves the thumb along the axis and reports the matching value through the slide callback.
 * The axis is horizontal when "width" is given, vertical otherwise; the destructor releases both
 * surfaces back to the cache.
 */
#include "input/CUISlider.h"

#include <algorithm>
#include <cmath>

#include "graphics/CLayerEvents.h"

namespace virelle {

CUISlider::~CUISlider() {
  // Only surfaces Init attached are released; a slider whose Init failed has no layers, and a
  // failed thumb load already gave the track back.
  for (auto* layer : {&track_, &thumb_layer_})
    if (*layer && (*layer)->GetSurface() && context_.surfaces) context_.surfaces->Release((*layer)->GetSurface());
}

bool CUISlider::Init(const Properties& p) {
  // "width" wins when both "width" and "height" are given.
  horizontal_ = p.numbers.count("width") != 0;
  // True means failure, so each missing property returns true.
  if (!horizontal_ && !p.numbers.count("height")) return true;
  for (const char* key : {"x", "y", "var_min", "var_max", "var_now"})
    if (!p.numbers.count(key)) return true;
  if (!p.paths.count("background_path") || !p.paths.count("controller_path") || !p.onslide) return true;
  if (!context_.surfaces || !context_.layerFactory) return true;
  std::shared_ptr<ISurface> track = context_.surfaces->Load(p.paths.at("background_path"));
  if (!track) return true;
  std::shared_ptr<ISurface> thumb = context_.surfaces->Load(p.paths.at("controller_path"));
  if (!thumb) {
    context_.surfaces->Release(track);
    return true;
  }
  track_ = context_.layerFactory->Create();
  track_->SetSurface(track);
  thumb_layer_ = context_.layerFactory->Create();
  thumb_layer_->SetSurface(thumb);
  x_ = p.numbers.at("x");
  y_ = p.numbers.at("y");
  length_ = p.numbers.at(horizontal_ ? "width" : "height");
  min_ = p.numbers.at("var_min");
  // range_ is negative when "var_max" is below "var_min"; lo and hi below keep the clamp valid in
  // that case.
  range_ = p.numbers.at("var_max") - min_;
  onslide_ = p.onslide;
  track_->SetLeft(x_);
  track_->SetTop(y_);
  // The thumb starts where the variable's value puts it (clamped to the range).
  const int lo = std::min(min_, min_ + range_), hi = std::max(min_, min_ + range_);
  const long long now = std::clamp(p.numbers.at("var_now"), lo, hi);
  // Example: x 100, width 200, thumb 20 wide gives Travel 180; with var_min 0, var_max 100 and
  // var_now 50 the thumb starts at 100 + 50 * 180 / 100 = 190. The product is computed in long
  // long; a zero range puts the thumb at the start.
  thumb_ = (horizontal_ ? x_ : y_) + (range_ != 0 ? int((now - min_) * Travel() / range_) : 0);
  PlaceThumb();
  return false;
}

// Zero when the thumb has no surface, which makes Travel the whole track length.
int CUISlider::ThumbLength() const {
  if (!thumb_layer_ || !thumb_layer_->GetSurface()) return 0;
  return horizontal_ ? thumb_layer_->GetSurface()->GetWidth() : thumb_layer_->GetSurface()->GetHeight();
}

// Never negative: a thumb longer than the track gives 0, and the slider then always reports
// "var_min".
int CUISlider::Travel() const { return std::max(0, length_ - ThumbLength()); }

void CUISlider::PlaceThumb() {
  // Across the axis the thumb is centred on the track.
  if (horizontal_) {
    thumb_layer_->SetLeft(thumb_);
    // Integer division: a 30-pixel track and a 20-pixel thumb put the thumb's top at y + 5.
    thumb_layer_->SetTop(y_ + (track_->GetHeight() - thumb_layer_->GetHeight()) / 2);
  } else {
    thumb_layer_->SetLeft(x_ + (track_->GetWidth() - thumb_layer_->GetWidth()) / 2);
    thumb_layer_->SetTop(thumb_);
  }
}

void CUISlider::OnUpdate(const CMatrix2D& world, float alpha, int) {
  // No track means Init failed or was never called, so there is nothing to update.
  if (!track_) return;
  track_->Update(world, alpha);
  thumb_layer_->Update(world, alpha);
  const SPointerState& pointer = CLayerEvents::Pointer();
  // Releasing the pointer anywhere ends the drag.
  if (!pointer.down) {
    dragging_ = false;
    return;
  }
  CMatrix2D inverse;
  inverse.Copy(world);
  inverse.Invert();
  float px, py;
  // The pointer is taken into the slider's own space through the inverse of the world matrix; the
  // 0.5 samples the pixel's centre.
  inverse.TransformPoint(float(pointer.x) + 0.5f, float(pointer.y) + 0.5f, px, py);
  // Subtracting half the thumb keeps the thumb centred under the pointer.
  const float position = (horizontal_ ? px : py) - float(ThumbLength()) / 2.0f;
  if (dragging_) {
    // An unchanged position neither moves the thumb nor repeats the callback.
    if (position == last_) return;
    last_ = position;
    // The thumb stays on the track: from its start to start + length - thumb length,
    // so that the two ends give exactly "var_min" and "var_max".
    const int start = horizontal_ ? x_ : y_;
    const float floorPos = std::floor(position);
    const float clamped = std::clamp(floorPos, float(start), float(start + Travel()));
    thumb_ = int(clamped);
    PlaceThumb();
    const int travel = Travel();
    // Example: start 100, Travel 180, var_min 0, range 100; a pointer at 195 with a 20-pixel thumb
    // gives position 185, thumb_ 185 and value 85 * 100 / 180 = 47. The long long product keeps
    // large ranges from overflowing.
    onslide_(travel > 0 ? int(min_ + (long long)(thumb_ - start) * range_ / travel) : min_);
    return;
  }
  // A drag starts only on the frame of the press, so a press begun elsewhere and slid onto the
  // thumb does not grab it.
  if (!pointer.pushed) return;
  // The press must land on the thumb (edges included).
  const float tx = float(thumb_layer_->GetLeft()), ty = float(thumb_layer_->GetTop());
  // The hit test compares the pointer in slider space with the thumb layer's own rectangle.
  if (px >= tx && px <= tx + float(thumb_layer_->GetWidth()) && py >= ty && py <= ty + float(thumb_layer_->GetHeight())) {
    dragging_ = true;
    last_ = position;
  }
}

void CUISlider::OnRender(const CMatrix2D& world, float alpha, int) {
  if (!track_) return;
  // The thumb is rendered after the track.
  track_->Render(world, alpha);
  thumb_layer_->Render(world, alpha);
}

}  // namespace virelle
