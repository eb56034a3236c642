#pragma once
// Key, button and cursor state kept from the window's events (real or scripted),
// read by the input state machine once per frame. A key that went down and up
// between two frames still reads as down for one frame, so no click is lost.
#include <array>

#include "app/IHostPlatform.h"
#include "input/IKeyStateSource.h"

namespace virelle {

class CEventKeyState : public IKeyStateSource {
 public:
  // Applies one event; cursor positions are client pixels.
  void Apply(const SPlatformEvent& e);
  // Called after the input state machine read this frame's state.
  void EndFrame();
  void SetClientSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  bool IsKeyDown(int code) override;
  bool IsForeground() override { return foreground_; }
  bool AreButtonsSwapped() override { return false; }
  void GetCursor(int& x, int& y) override {
    x = x_;
    y = y_;
  }
  void GetClientSize(int& width, int& height) override {
    width = width_;
    height = height_;
  }

 private:
  std::array<bool, 256> down_{};
  std::array<bool, 256> latched_{};  // went down since the last frame
  int x_ = 0, y_ = 0;
  int width_ = 0, height_ = 0;
  bool foreground_ = true;
};

}  // namespace virelle
