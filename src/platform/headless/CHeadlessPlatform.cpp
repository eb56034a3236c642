/*
 * Supplies a display-free host whose windows only hold a size, whose desktop is fixed and whose
 * time is virtual. The frame loop sets the clock through OnFrameStart. SleepMs only moves it
 * forward until the next frame start overwrites it. Messages go to stderr, and every question is
 * answered No.
 */
#include "platform/headless/CHeadlessPlatform.h"

#include <cstdio>

namespace virelle {

// Each frame adds 17066/1024, about 16.67 ms, floored from the start. Frame 3 gives 1000 +
// 51198/1024 = 1049, and frame 60 gives 1000 + 999 = 1999.
std::uint32_t HeadlessFrameTime(std::uint64_t index) {
  return std::uint32_t(1000 + (index * 17066) / 1024);
}

namespace {

class CHeadlessWindow : public IHostWindow {
 public:
  CHeadlessWindow(int w, int h) : w_(w), h_(h) {}
  int ClientWidth() const override { return w_; }
  int ClientHeight() const override { return h_; }
  void SetTitle(const std::string&) override {}
  void Present(const SFrameView&) override {}
  void SetFullScreen(bool on) override { fullScreen_ = on; }
  bool IsFullScreen() const override { return fullScreen_; }
  void SetFixedSize() override {}
  void SetClientSize(int width, int height) override {
    w_ = width;
    h_ = height;
  }

 private:
  int w_, h_;
  bool fullScreen_ = false;
};

class CHeadlessPlatform : public IHostPlatform {
 public:
  bool IsHeadless() const override { return true; }
  // A desktop large enough for any game window: the fit is always 1:1.
  int ScreenWidth() const override { return 16384; }
  int ScreenHeight() const override { return 16384; }
  // False means success. A zero or negative size falls back to 800 by 600.
  bool CreateWindow(const SWindowParams& p, std::unique_ptr<IHostWindow>& out) override {
    out = std::make_unique<CHeadlessWindow>(p.width > 0 ? p.width : 800, p.height > 0 ? p.height : 600);
    return false;
  }
  void PollEvents(std::vector<SPlatformEvent>&) override {}
  std::uint32_t NowMs() override { return now_; }
  void SleepMs(std::uint32_t ms) override { now_ += ms; }
  void OnFrameStart(std::uint64_t index) override { now_ = HeadlessFrameTime(index); }
  void ShowMessage(const std::string& caption, const std::string& text, bool) override {
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s (headless, no scripted answer: No)\n", caption.c_str(), text.c_str());
    return false;
  }

 private:
  std::uint32_t now_ = HeadlessFrameTime(0);
};

}  // namespace

std::unique_ptr<IHostPlatform> CreateHeadlessPlatform() { return std::make_unique<CHeadlessPlatform>(); }

}  // namespace virelle
