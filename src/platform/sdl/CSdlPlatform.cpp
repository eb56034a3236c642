/*
 * Puts the host platform interface on SDL2. CSdlPlatform initialises video and events, creates
 * CSdlWindow objects, turns SDL events into SPlatformEvent records with keys mapped by
 * VirtualKeyFromSdlScancode, and shows message boxes or writes to stderr. A window shows software
 * frames through its own surface until that fails once, then through a renderer and streaming
 * texture made on demand. The platform's destructor calls SDL_Quit, so its windows should be
 * destroyed first.
 */
#include "platform/sdl/CSdlPlatform.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace virelle {

// Runs map by offset within SDL's contiguous scancodes: F5 gives 0x70 + 4 = 0x74 and keypad 3
// gives 0x61 + 2 = 0x63. Zero is separate because SDL places it after 9. Any unlisted key returns
// 0, which PollEvents drops.
int VirtualKeyFromSdlScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 0x70 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 0x61 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x0D;
    case SDL_SCANCODE_ESCAPE: return 0x1B;
    case SDL_SCANCODE_SPACE: return 0x20;
    case SDL_SCANCODE_BACKSPACE: return 0x08;
    case SDL_SCANCODE_TAB: return 0x09;
    case SDL_SCANCODE_LEFT: return 0x25;
    case SDL_SCANCODE_UP: return 0x26;
    case SDL_SCANCODE_RIGHT: return 0x27;
    case SDL_SCANCODE_DOWN: return 0x28;
    case SDL_SCANCODE_PAGEUP: return 0x21;
    case SDL_SCANCODE_PAGEDOWN: return 0x22;
    case SDL_SCANCODE_END: return 0x23;
    case SDL_SCANCODE_HOME: return 0x24;
    case SDL_SCANCODE_INSERT: return 0x2D;
    case SDL_SCANCODE_DELETE: return 0x2E;
    // Left and right share one code, so a KeyUp from either side looks the same.
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
    default: return 0;
  }
}

namespace {

class CSdlWindow : public IHostWindow {
 public:
  // The SDL renderer that presents software frames is made on the first Present, so a
  // window an OpenGL back end draws into never gets one.
  explicit CSdlWindow(SDL_Window* window) : window_(window) {}
  // The texture belongs to the renderer and the renderer to the window, hence this order.
  ~CSdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  int ClientWidth() const override {
    int w = 0, h = 0;
    ClientSize(w, h);
    return w;
  }
  int ClientHeight() const override {
    int w = 0, h = 0;
    ClientSize(w, h);
    return h;
  }
  void* NativeWindow() const override { return window_; }
  void SetTitle(const std::string& utf8) override { SDL_SetWindowTitle(window_, utf8.c_str()); }
  // A non-OpenGL window tries the surface while no renderer exists. After the first failure a
  // renderer is made, every later frame goes through the texture, and ClientSize reports the
  // renderer's size.
  void Present(const SFrameView& frame) override {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0) return;
    // A window made without OpenGL shows software frames through its own surface
    // (X11 shared memory where the server has it): no GL library is ever loaded.
    if (!renderer_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) == 0 && PresentToSurface(frame)) return;
    // A vsynced renderer is tried first, then the software one. If both fail the frame is dropped
    // and the next Present tries again.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return;
    // The texture is rebuilt only on a size change. A failed creation leaves texture_ null, so the
    // next frame retries.
    if (!texture_ || textureW_ != frame.width || textureH_ != frame.height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                   frame.height);
      textureW_ = frame.width;
      textureH_ = frame.height;
      if (!texture_) return;
    }
    // frame.pitch counts pixels; at four bytes each, a pitch of 640 becomes 2560 bytes.
    SDL_UpdateTexture(texture_, nullptr, frame.pixels, frame.pitch * 4);
    SDL_RenderClear(renderer_);
    // The frame is drawn unscaled from the top-left, and RenderClear blanks the rest.
    SDL_Rect dst{0, 0, frame.width, frame.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    SDL_RenderPresent(renderer_);
  }
  void SetFullScreen(bool on) override {
    // fullScreen_ records the request without checking SDL's result.
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    fullScreen_ = on;
  }
  bool IsFullScreen() const override { return fullScreen_; }
  void SetFixedSize() override { SDL_SetWindowResizable(window_, SDL_FALSE); }
  void SetClientSize(int width, int height) override { SDL_SetWindowSize(window_, width, height); }
  void SetTextInputArea(bool on, int x, int y, int width, int height) override {
    // SDL text input is global, so turning it off stops Text and Compose events everywhere. The
    // rectangle places an input method's candidate box.
    if (!on) {
      SDL_StopTextInput();
      return;
    }
    SDL_Rect rect{x, y, width, height};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
  }

 private:
  // True when the frame went to the window surface.
  bool PresentToSurface(const SFrameView& frame) {
    // Copies only the overlap, converting RGB888 to the surface's format. For example, an 800x600
    // frame on a 640x480 surface shows its top-left 640x480. Any failure returns false so Present
    // falls back to a renderer.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || !surface->pixels) return false;
    const int w = std::min(frame.width, surface->w), h = std::min(frame.height, surface->h);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const int copied = SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, frame.pixels, frame.pitch * 4,
                                         surface->format->format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (copied != 0) return false;
    SDL_Rect area{0, 0, w, h};
    return SDL_UpdateWindowSurfaceRects(window_, &area, 1) == 0;
  }

  void ClientSize(int& w, int& h) const {
    // Renderer output and GL drawable sizes count pixels, which on high-DPI displays can exceed
    // the window's size.
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    else if (SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) SDL_GL_GetDrawableSize(window_, &w, &h);
    else SDL_GetWindowSize(window_, &w, &h);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  bool fullScreen_ = false;
};

class CSdlPlatform : public IHostPlatform {
 public:
  CSdlPlatform() {
    // Keeps SDL from turning SIGINT and SIGTERM into SDL_QUIT events.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window surface stays in system memory (X11 shared memory) instead of going
    // through a GPU texture, which would load the GL driver for software frames.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // On failure videoOk_ stays false: CreateWindow fails, PollEvents returns nothing, the desktop
    // reads 0x0 and messages go to stderr.
    videoOk_ = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  }
  ~CSdlPlatform() override { SDL_Quit(); }

  bool IsHeadless() const override { return false; }
  int ScreenWidth() const override { return DesktopSize().w; }
  int ScreenHeight() const override { return DesktopSize().h; }

  // True on failure. A zero or negative size takes the desktop's size.
  bool CreateWindow(const SWindowParams& p, std::unique_ptr<IHostWindow>& out) override {
    if (!videoOk_) return true;
    Uint32 flags = SDL_WINDOW_SHOWN;
    // A frameless window has no sizing border: its size is locked (equal minimum
    // and maximum size hints) whatever the resizable setting says.
    if (p.frameless) flags |= SDL_WINDOW_BORDERLESS;
    else if (p.resizable) flags |= SDL_WINDOW_RESIZABLE;
    int w = p.width > 0 ? p.width : ScreenWidth();
    int h = p.height > 0 ? p.height : ScreenHeight();
    SDL_Window* window = nullptr;
    if (p.openGl) {
      // A window an OpenGL context can draw into; without GL, a plain one.
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      window = SDL_CreateWindow(p.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                flags | SDL_WINDOW_OPENGL);
    }
    // A failed OpenGL attempt falls through to a plain window, which Present serves through its
    // surface.
    if (!window)
      window = SDL_CreateWindow(p.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window) return true;
    // Text events flow before any SetTextInputArea call.
    SDL_StartTextInput();
    out = std::make_unique<CSdlWindow>(window);
    return false;
  }

  // Drains SDL's queue and appends to `out` without clearing it. A `continue` skips the push_back
  // for events with no engine meaning.
  void PollEvents(std::vector<SPlatformEvent>& out) override {
    if (!videoOk_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      SPlatformEvent ev;
      switch (e.type) {
        case SDL_QUIT: ev.type = SPlatformEvent::Close; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          ev.type = e.type == SDL_KEYDOWN ? SPlatformEvent::KeyDown : SPlatformEvent::KeyUp;
          ev.code = VirtualKeyFromSdlScancode(e.key.keysym.scancode);
          ev.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
          // Unmapped keys and auto-repeats are dropped, so a held key gives one KeyDown.
          if (ev.code == 0 || e.key.repeat) continue;
          break;
        case SDL_MOUSEMOTION:
          ev.type = SPlatformEvent::MouseMove;
          ev.x = e.motion.x;
          ev.y = e.motion.y;
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          ev.type = e.type == SDL_MOUSEBUTTONDOWN ? SPlatformEvent::ButtonDown : SPlatformEvent::ButtonUp;
          // Middle and any extra button become 2.
          ev.code = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
          ev.x = e.button.x;
          ev.y = e.button.y;
          break;
        case SDL_MOUSEWHEEL:
          // Only the vertical direction counts, so three notches up give one Wheel event with code
          // 1. Purely horizontal scrolling is dropped.
          if (e.wheel.y == 0) continue;
          ev.type = SPlatformEvent::Wheel;
          ev.code = e.wheel.y > 0 ? 1 : -1;
          break;
        case SDL_TEXTINPUT:
          ev.type = SPlatformEvent::Text;
          ev.text = e.text.text;
          break;
        case SDL_TEXTEDITING:
          ev.type = SPlatformEvent::Compose;
          ev.text = e.edit.text;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            ev.type = SPlatformEvent::Resized;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
          } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
            // A restored window reports Exposed, like an uncovered one.
            ev.type = SPlatformEvent::Exposed;
          } else if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
            ev.type = SPlatformEvent::Maximized;
          } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            ev.type = SPlatformEvent::FocusGained;
          } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            ev.type = SPlatformEvent::FocusLost;
          } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            ev.type = SPlatformEvent::Close;
          } else {
            continue;
          }
          break;
        default:
          continue;
      }
      out.push_back(std::move(ev));
    }
  }

  // SDL_GetTicks is a 32-bit millisecond count, wrapping after about 49.7 days.
  std::uint32_t NowMs() override { return SDL_GetTicks(); }
  void SleepMs(std::uint32_t ms) override { SDL_Delay(ms); }

  void ShowMessage(const std::string& caption, const std::string& text, bool error) override {
    // With no display, or when the box fails, this prints "caption: text", omitting the colon for
    // an empty caption.
    if (!videoOk_ || SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
                                              caption.c_str(), text.c_str(), nullptr) != 0) {
      std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
    }
  }

  bool AskYesNo(const std::string& caption, const std::string& text) override {
    if (!videoOk_) {
      std::fprintf(stderr, "%s: %s (no display: answered No)\n", caption.c_str(), text.c_str());
      return false;
    }
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(), 2, buttons, nullptr};
    int pressed = 0;
    // Failure, or any id but Yes's 1, answers No.
    if (SDL_ShowMessageBox(&data, &pressed) != 0) return false;
    return pressed == 1;
  }

 private:
  // Reads display 0 only. Without video or on a failed query, both sizes stay 0.
  SDL_Rect DesktopSize() const {
    SDL_Rect r{0, 0, 0, 0};
    SDL_DisplayMode mode;
    if (videoOk_ && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      r.w = mode.w;
      r.h = mode.h;
    }
    return r;
  }
  bool videoOk_ = false;
};

}  // namespace

std::unique_ptr<IHostPlatform> CreateSdlPlatform() { return std::make_unique<CSdlPlatform>(); }

}  // namespace virelle
