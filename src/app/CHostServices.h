#pragma once
// The interpreter's view of the host: window caption, message boxes, starting a
// program, the clock. Texts arrive in the game's character set and reach the
// platform as UTF-8; scripted answers take the place of dialog clicks.
#include <functional>

#include "app/CScriptedInput.h"
#include "app/IHostPlatform.h"
#include "interpreter/IScriptServices.h"

namespace virelle {

class CHostServices : public IPlatform {
 public:
  CHostServices(IHostPlatform& platform, CScriptedInput& scripted) : platform_(platform), scripted_(scripted) {}

  void SetWindow(IHostWindow* window) { window_ = window; }
  void SetCharset(int charset) { charset_ = charset; }
  void SetClock(std::function<std::uint32_t()> now) { now_ = std::move(now); }

  void SetCaption(const std::string& text) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  void StartProcess(const std::vector<std::string>& argv) override;
  std::uint32_t Now() override { return now_ ? now_() : platform_.NowMs(); }

 private:
  IHostPlatform& platform_;
  CScriptedInput& scripted_;
  IHostWindow* window_ = nullptr;
  int charset_ = 0;
  std::function<std::uint32_t()> now_;
};

}  // namespace virelle
