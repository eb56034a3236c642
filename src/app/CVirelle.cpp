#include "app/CVirelle.h"

#include <cstdio>
#include <fstream>

#include "system/CIni.h"

namespace virelle {

CVirelle::CVirelle(IHostPlatform& platform, const ArgumentMap& arguments, CScriptedInput scripted,
                   std::string shellDirectory)
    : platform_(platform),
      shellDirectory_(std::move(shellDirectory)),
      arguments_(arguments),
      scripted_(std::move(scripted)),
      fps_([this] { return platform_.NowMs(); }, [this](std::uint32_t ms) { platform_.SleepMs(ms); }) {}

CVirelle::~CVirelle() = default;

bool CVirelle::Create() {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  SWindowParams params;
  params.width = dv.GetInt("ini.Width");
  params.height = dv.GetInt("ini.Height");
  params.frameless = dv.GetBool("ini.Frameless");
  params.resizable = dv.GetBool("ini.Resizable");
  if (platform_.CreateWindow(params, window_)) return true;
  logicalWidth_ = params.width > 0 ? params.width : window_->ClientWidth();
  logicalHeight_ = params.height > 0 ? params.height : window_->ClientHeight();
  fit_ = CScreenFit::Compute(window_->ClientWidth(), window_->ClientHeight(), logicalWidth_, logicalHeight_,
                             dv.GetBool("ini.SideCut"));

  auto frames = arguments_.find("frames");
  if (frames != arguments_.end()) frameLimit_ = std::uint64_t(std::max(0, DecimalPrefix(frames->second)));

  // Boot: the boot script must be readable.
  std::ifstream boot(dv.GetString("ini.Boot"), std::ios::binary);
  return !boot;
}

void CVirelle::HandleEvent(const SPlatformEvent& e) {
  if (e.type == SPlatformEvent::Close) RequestClose();
}

void CVirelle::RequestClose() { closing_ = true; }

void CVirelle::Update() {}
void CVirelle::Render() {}

int CVirelle::Run() {
  std::vector<SPlatformEvent> events;
  while (!closing_) {
    if (frameLimit_ != 0 && frame_ >= frameLimit_) break;
    platform_.OnFrameStart(frame_);
    events.clear();
    platform_.PollEvents(events);
    for (const auto& action : scripted_.TakeFrame(frame_)) {
      if (action.kind == CScriptedInput::SAction::Event) events.push_back(action.event);
      else if (action.kind == CScriptedInput::SAction::Answer) scripted_.PushAnswer(action.answerYes);
    }
    for (const SPlatformEvent& e : events) HandleEvent(e);
    if (closing_) break;
    fps_.Wait();
    Update();
    if (!fps_.IsLate()) Render();
    ++frame_;
    if (frameLimit_ == 0 && platform_.IsHeadless()) break;  // nothing runs a script yet
  }
  return 0;
}

}  // namespace virelle
