#pragma once
// The application object: the game window, the frame clock and the frame loop.
#include <cstdint>
#include <memory>
#include <string>

#include "app/CFps.h"
#include "app/CScreenFit.h"
#include "app/CScriptedInput.h"
#include "app/IHostPlatform.h"
#include "system/CDynamicVariables.h"

namespace virelle {

class CVirelle {
 public:
  CVirelle(IHostPlatform& platform, const ArgumentMap& arguments, CScriptedInput scripted, std::string shellDirectory);
  ~CVirelle();

  // Creates the window, the scene and the interpreter and boots it; true on failure.
  bool Create();
  // The frame loop; returns the process exit status.
  int Run();

  std::uint64_t FrameIndex() const { return frame_; }

 private:
  void HandleEvent(const SPlatformEvent& e);
  void Update();
  void Render();
  void RequestClose();

  IHostPlatform& platform_;
  std::string shellDirectory_;  // where scripted screenshots are written
  ArgumentMap arguments_;
  std::unique_ptr<IHostWindow> window_;
  CScriptedInput scripted_;
  CFps fps_;
  CScreenFit fit_;
  std::uint64_t frame_ = 0;
  std::uint64_t frameLimit_ = 0;  // 0: no limit
  bool closing_ = false;
  int logicalWidth_ = 0;
  int logicalHeight_ = 0;
};

}  // namespace virelle
