#pragma once
// What the input state machine needs from the windowing system. The window
// back end (SDL) implements it; tests and headless runs script it.

namespace virelle {

class IKeyStateSource {
 public:
  virtual ~IKeyStateSource() = default;
  // Physical state of virtual key `code` (0..255, Windows numbering; 1 left and
  // 2 right mouse button). Never asked for the wheel pseudo-keys 136 and 137.
  virtual bool IsKeyDown(int code) = 0;
  // True while the game window (or the window that receives the cursor) has the focus.
  virtual bool IsForeground() = 0;
  // True when the system swaps the left and right mouse buttons.
  virtual bool AreButtonsSwapped() = 0;
  // Cursor position in client pixels of the game window.
  virtual void GetCursor(int& x, int& y) = 0;
  // Size of the client area in pixels.
  virtual void GetClientSize(int& width, int& height) = 0;
};

}  // namespace virelle
