#pragma once
// What the application shell needs from a platform: a window with its events, a
// clock, and message boxes. The SDL back end runs a real window; the headless
// back end runs the same engine with no window, a virtual clock and scripted input.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace virelle {

class CSoundMixer;
class ISoundDevice;

struct SPlatformEvent {
  enum EType {
    KeyDown,      // code: Windows virtual-key code; alt: Alt held
    KeyUp,        // code
    MouseMove,    // x, y in window pixels
    ButtonDown,   // code: 0 left, 1 right, 2 middle; x, y
    ButtonUp,     // code; x, y
    Wheel,        // code: +1 forward (up), -1 backward (down)
    Text,         // text: UTF-8 typed text
    Compose,      // text: the input method's UTF-8 composition (empty: composing ended)
    Close,        // the close button
    Resized,      // x, y: the new client size
    Exposed,      // the window's picture was lost and must be presented again
    Maximized,
    FocusGained,
    FocusLost,
  };
  EType type = KeyDown;
  int code = 0;
  int x = 0;
  int y = 0;
  bool alt = false;
  std::string text;
};

struct SWindowParams {
  int width = 800;          // client size; 0 covers the screen on that axis
  int height = 600;
  std::string title;
  bool frameless = false;
  bool resizable = false;
  bool openGl = false;      // drawable by an OpenGL context (falls back to a plain window)
};

// A 32-bit frame in memory, B G R A byte order per pixel, rows top to bottom.
struct SFrameView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;  // in pixels
};

class IHostWindow {
 public:
  virtual ~IHostWindow() = default;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual void SetTitle(const std::string& utf8) = 0;
  // Shows `frame` scaled into the client area as the caller already fitted it (1:1 here).
  virtual void Present(const SFrameView& frame) = 0;
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;
  // Disallow user resizing (the software renderer cannot scale).
  virtual void SetFixedSize() = 0;
  // Changes the client size (the fixed aspect ratio corrects a user's resize with it).
  virtual void SetClientSize(int width, int height) = 0;
  // Text input at a client rectangle (the input method shows its windows there), or off.
  virtual void SetTextInputArea(bool on, int x, int y, int width, int height) {
    (void)on, (void)x, (void)y, (void)width, (void)height;
  }
  // The platform's own window object for a hardware renderer (an SDL_Window); null when none.
  virtual void* NativeWindow() const { return nullptr; }
};

class IHostPlatform {
 public:
  virtual ~IHostPlatform() = default;
  virtual bool IsHeadless() const = 0;
  // Desktop size in pixels.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // True on failure.
  virtual bool CreateWindow(const SWindowParams& params, std::unique_ptr<IHostWindow>& out) = 0;
  // Appends every pending event; returns at once.
  virtual void PollEvents(std::vector<SPlatformEvent>& out) = 0;
  // Milliseconds of the engine clock, and a sleep on it.
  virtual std::uint32_t NowMs() = 0;
  // Called at the start of frame `index` (0 for the first); the headless clock derives its time from it.
  virtual void OnFrameStart(std::uint64_t index) { (void)index; }
  virtual void SleepMs(std::uint32_t ms) = 0;
  // Message boxes (UTF-8). Without a display they go to standard error; a Yes/No
  // question then answers from the scripted input or No.
  virtual void ShowMessage(const std::string& caption, const std::string& text, bool error) = 0;
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};

// The platform for this run. A windowed run without a display fails its window
// creation; headless runs never touch a display or an audio device.
std::unique_ptr<IHostPlatform> CreatePlatform(bool headless);

// Where the mixer's output goes: the SDL audio device in a window (a silent
// clock-driven sink when no device opens), the clock-driven sink when headless,
// writing a WAVE file when `wavPath` is given. Null when that file cannot be created.
std::unique_ptr<ISoundDevice> CreateSoundDevice(bool headless, std::shared_ptr<CSoundMixer> mixer,
                                                const std::string& wavPath);

}  // namespace virelle
