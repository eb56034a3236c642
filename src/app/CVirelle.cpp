/*
 * Runs the engine. Create opens a window fitted to the desktop, builds the scene, the interpreter
 * with its tag sets, sound and the debugger link, then boots the script. Run loops once per frame:
 * it merges platform events with that frame's scripted actions, handles them, waits on the frame
 * clock, updates tweens, input, scene and script, feeds a clock-driven sound sink, renders unless
 * the frame is late, and writes any requested screenshots. Scripted points are logical pixels and
 * go through ToClient, while the scene's fit maps client pixels back for the input.
 */
#include "app/CVirelle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/AppMessages.h"
#include "app/CMovieSound.h"
#include "encoding/LocalText.h"
#include "file/CPackFile.h"
#include "graphics/CPng.h"
#include "graphics/EngineClock.h"
#include "graphics/GraphicsTags.h"
#include "graphics/MovieTags.h"
#include "graphics/Tween.h"
#include "input/CTextInput.h"
#include "input/EventTags.h"
#include "input/UITags.h"
#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "lua/CMainScriptLua.h"
#include "sound/CSoundSystem.h"
#include "sound/ISoundDevice.h"
#include "network/CDebugLink.h"
#include "network/NetworkTags.h"
#include "system/CIni.h"
#include "text/BacklogTags.h"
#include "text/CTextSystem.h"
#include "text/FontFamilies.h"

namespace virelle {
namespace {

// Windows virtual-key codes the window itself reacts to.
constexpr int kVkReturn = 0x0D;
constexpr int kVkF4 = 0x73;
constexpr int kVkLButton = 0x01;
constexpr int kVkBack = 0x08;

// Frames a headless run without a frame limit may wait, with no scripted input
// left, for input that can no longer come before it ends itself.
constexpr int kHeadlessIdleFrames = 600;

}  // namespace

// Members are built in declaration order, so keyState_ already exists when input_ takes its
// address, and scripted_ is moved in before services_ binds to it.
CVirelle::CVirelle(IHostPlatform& platform, const ArgumentMap& arguments, CScriptedInput scripted,
                   std::string shellDirectory)
    : platform_(platform),
      shellDirectory_(std::move(shellDirectory)),
      arguments_(arguments),
      scripted_(std::move(scripted)),
      fps_([this] { return platform_.NowMs(); }, [this](std::uint32_t ms) { platform_.SleepMs(ms); }),
      input_(&keyState_),
      services_(platform_, scripted_) {}

CVirelle::~CVirelle() {
  // The Lua bridge unregisters from the interpreter, which goes before the scene it draws into.
  lua_.reset();
  script_.reset();
  // CreateSound gave Video a pointer to movieSound_, so playback stops before that object is
  // freed.
  if (movieSound_) scene_.Video().Stop();
  movieSound_.reset();
  sound_.reset();
  audio_.reset();  // the device stops pulling from the mixer
}

// Only a window larger than the desktop on some axis shrinks, and it keeps its ratio. For example,
// 1920x1080 on a 1280x1024 desktop is relatively wider, so it becomes 1280x720. A zero size, which
// covers the screen, is left alone.
bool CVirelle::CreateWindowWithFitting(SWindowParams params) {
  const int sw = platform_.ScreenWidth(), sh = platform_.ScreenHeight();
  const int w = params.width, h = params.height;
  if (sw > 0 && sh > 0 && w > 0 && h > 0 && (w > sw || h > sh)) {
    // The largest window of the same aspect ratio that fits the desktop.
    if (double(w) / double(h) > double(sw) / double(sh)) {
      params.width = sw;
      params.height = int(std::lround(double(sw) * double(h) / double(w)));
    } else {
      params.height = sh;
      params.width = int(std::lround(double(sh) * double(w) / double(h)));
    }
  }
  return platform_.CreateWindow(params, window_);
}

bool CVirelle::Create() {
  CDynamicVariables& dv = CDynamicVariables::GetInstance();
  screenSaver_ = dv.GetBool("ini.ScreenSaver");
  SWindowParams params;
  params.width = dv.GetInt("ini.Width");
  params.height = dv.GetInt("ini.Height");
  params.frameless = dv.GetBool("ini.Frameless");
  params.resizable = dv.GetBool("ini.Resizable");
  // Headless runs draw in memory with the software back end only.
  const bool forceSoftware =
      platform_.IsHeadless() || arguments_.count("fsr") != 0 || dv.GetBool("ini.ForceSoftwareRender");
  params.openGl = !forceSoftware;
  if (CreateWindowWithFitting(params)) return true;
  // params still holds the requested size because the fitting changed only its own copy, so this
  // detects a window smaller than requested.
  const bool madeSmaller = (params.width > 0 && window_->ClientWidth() < params.width) ||
                           (params.height > 0 && window_->ClientHeight() < params.height);
  clientW_ = window_->ClientWidth();
  clientH_ = window_->ClientHeight();
  keyState_.SetClientSize(clientW_, clientH_);
  fixedAspect_ = dv.GetBool("ini.FixedAspectRatio");
  // The ratio a fixed-aspect window keeps on resizes; 0 makes KeepAspect do nothing.
  aspect_ = clientH_ > 0 ? float(clientW_) / float(clientH_) : 0.0f;

  if (scene_.Init(window_->ClientWidth(), window_->ClientHeight(), forceSoftware, window_->NativeWindow()))
    return true;
  const CScreenFit& fit = scene_.Fit();
  // The input maps client pixels to logical ones through the inverse of the scene's fit.
  input_.SetLogicalMapping(fit.inputScale, fit.offsetX, fit.offsetY);
  if (CSoftRenderer* soft = scene_.SoftwareFrame()) {
    soft->SetPresenter([this](CSurface& frame) {
      SFrameView view;
      view.pixels = reinterpret_cast<const std::uint32_t*>(frame.GetLine(0));
      view.width = frame.GetWidth();
      view.height = frame.GetHeight();
      view.pitch = frame.GetWidth();
      window_->Present(view);
    });
  }

  services_.SetWindow(window_.get());
  services_.SetClock([this] { return platform_.NowMs(); });
  ScriptServices services;
  services.platform = &services_;
  // The tag sets below register on the interpreter, so it is made first. Each host is kept in a
  // member and also handed to the interpreter's services.
  script_ = std::make_unique<CMainScript>(&input_, MakeFileScriptReader(scene_.Files()), services);
  // Headless runs seed the script's random numbers from the clock in whole seconds.
  if (platform_.IsHeadless()) script_->Random().seed(platform_.NowMs() / 1000);
  lua_ = std::make_unique<CMainScriptLua>(*script_);
  display_ = RegisterGraphicsTags(*script_, scene_.Graphics());
  RegisterMovieTags(*script_, scene_.Graphics(), &scene_.Video());
  script_->Services().video = &scene_.Video();
  RegisterFontFunctions(script_->VarTag());
  RegisterEventTags(*script_, scene_.Graphics());
  script_->Services().display = display_.get();
  text_ = RegisterTextTags(*script_, scene_.Graphics(), scene_.Files());
  script_->Services().message = text_.get();
  scene_.SetTextSystem(text_);
  backlog_ = RegisterBacklogTags(*script_, *text_);
  RegisterUITags(*script_, scene_.Graphics());
  textInput_ = RegisterTextInput(*script_, scene_.Graphics(), scene_.Files(), [this]() -> CTextRenderer* {
    return text_ ? &text_->CurrentLayer().GetRenderer() : nullptr;
  });
  script_->Services().backlog = backlog_.get();
  // Sound comes after the text system because its voice recorder takes a weak pointer to text_.
  if (CreateSound()) return true;
  http_ = RegisterNetworkTags(*script_);
  script_->Services().http = http_.get();
  debug_ = std::make_unique<CDebugLink>([this](int level, const std::string& text) {
    // Mode 3 writes no log lines, so the link's own failures also go to standard error.
    if (script_) script_->Log(level, script_->Local(text));
    std::fprintf(stderr, "%s\n", text.c_str());
  });
  script_->Services().debug = debug_.get();
  scene_.Graphics().isFullscreen = [this] { return window_ && window_->IsFullScreen(); };

  // In software mode, a window the desktop forced smaller is an error, since the picture cannot be
  // scaled down to it.
  if (scene_.IsSoftwareMode()) {
    if (madeSmaller) {
      platform_.ShowMessage("", std::string(msg::kDesktopTooSmall), true);
      return true;
    }
    window_->SetFixedSize();  // the software renderer does not scale
  }

  if (script_->Boot(false)) return true;
  services_.SetCharset(script_->Charset());

  if (auto frames = arguments_.find("frames"); frames != arguments_.end())
    frameLimit_ = std::uint64_t(std::max(0, DecimalPrefix(frames->second)));
  if (auto log = arguments_.find("log"); log != arguments_.end()) {
    script_->ScriptLog().SetMode(CScriptLog::kConsole);
    script_->ScriptLog().SetLevel(DecimalPrefix(log->second));
  }
  return false;
}

// Inverse of CScreenFit::MapX and MapY: with scale 1.2 and offsetX 160, logical (400, 300) becomes
// client (640, 360).
SPlatformEvent CVirelle::ToClient(SPlatformEvent e) const {
  const CScreenFit& fit = scene_.Fit();
  e.x = int(std::lround(float(e.x) * fit.scale + fit.offsetX));
  e.y = int(std::lround(float(e.y) * fit.scale + fit.offsetY));
  return e;
}

void CVirelle::HandleEvent(const SPlatformEvent& e) {
  // Key presses count here too, so in screen saver mode any key, button or wheel ends the run.
  const bool pointer = e.type == SPlatformEvent::KeyDown || e.type == SPlatformEvent::ButtonDown ||
                       e.type == SPlatformEvent::Wheel;
  if (screenSaver_ && pointer) {
    Close();
    return;
  }
  switch (e.type) {
    case SPlatformEvent::Close: Close(); return;
    case SPlatformEvent::KeyDown:
      // Alt+Enter and Alt+F4 are taken by the window and never reach the key state.
      if (e.alt && e.code == kVkReturn) {
        ToggleFullScreen();
        return;
      }
      if (e.alt && e.code == kVkF4) {
        Close();
        return;
      }
      if (textInput_ && textInput_->IsActive() && (e.code == kVkBack || e.code == kVkReturn))
        textInput_->Key(e.code, platform_.NowMs());
      break;
    case SPlatformEvent::MouseMove:
      // The first pointer position only sets the reference; any later move away from it closes the
      // saver.
      if (screenSaver_) {
        if (!saverPointSet_) {
          saverPointSet_ = true;
          saverX_ = e.x;
          saverY_ = e.y;
        } else if (e.x != saverX_ || e.y != saverY_) {
          Close();
          return;
        }
      }
      break;
    // This and the cases below return early, so keyState_.Apply sees only keys, buttons, moves and
    // the types not handled here.
    case SPlatformEvent::Wheel: input_.OnWheel(e.code > 0); return;
    case SPlatformEvent::Text:
      if (textInput_) textInput_->Type(e.text);
      return;
    case SPlatformEvent::Compose:
      if (textInput_) textInput_->Compose(e.text);
      return;
    case SPlatformEvent::Maximized: ToggleFullScreen(); return;
    case SPlatformEvent::Exposed: scene_.Invalidate(); return;
    case SPlatformEvent::Resized: {
      int w = e.x, h = e.y;
      // A user resize of a fixed-aspect window is corrected. With aspect 800/600, changing only
      // the height to 700 gives width int(700 x 1.333) = 933, and the client is set to 933x700.
      if (fixedAspect_ && !window_->IsFullScreen()) {
        KeepAspect(clientW_, clientH_, aspect_, w, h);
        if (w != e.x || h != e.y) window_->SetClientSize(w, h);
      }
      clientW_ = w;
      clientH_ = h;
      keyState_.SetClientSize(w, h);
      scene_.Invalidate();
      // The software back end keeps its fit, since it cannot scale.
      if (!scene_.IsSoftwareMode()) {
        scene_.Refit(w, h);
        const CScreenFit& fit = scene_.Fit();
        input_.SetLogicalMapping(fit.inputScale, fit.offsetX, fit.offsetY);
      }
      return;
    }
    default: break;
  }
  keyState_.Apply(e);
}

void CVirelle::ToggleFullScreen() {
  if (scene_.IsSoftwareMode()) return;  // the software renderer cannot scale to the screen
  window_->SetFullScreen(!window_->IsFullScreen());
}

void CVirelle::Close() {
  // Repeated close requests save only once.
  if (quit_) return;
  ClosingSave();
  quit_ = true;
}

void CVirelle::ClosingSave() {
  if (script_) script_->Close();
}

void CVirelle::Update() {
  // One frame time is used throughout, so tweens, input, scene and script agree on the current
  // time.
  const std::uint32_t now = fps_.FrameTime();
  SetEngineNow(now);
  const std::uint64_t executedBefore = script_->ExecutedBlocks();
  CTweenRegistry& tweens = CTweenRegistry::GetInstance();
  // Counted before updating, so a tween that finishes in this frame still counts as a change.
  const bool tweening = tweens.GetCount() != 0;
  tweens.UpdateTweens(now);
  input_.Update(now);
  keyState_.EndFrame();
  fps_.SetNoThrottle(script_->IsSkipping());
  const CInput::Point pointer = input_.GetLogicalMousePoint();
  SPointerState state;
  state.x = pointer.x;
  state.y = pointer.y;
  state.pushed = input_.IsPushed(kVkLButton);
  state.down = input_.IsDown(kVkLButton);
  scene_.SetPointer(state);
  UpdateTextInput();
  scene_.Update(now);
  script_->Step(now);
  if (script_->State() == CMainScript::kEnded) quit_ = true;
  // Lets Render skip redrawing when no tween ran, no events arrived, no script block executed and
  // no moving picture plays.
  unchanged_ = !tweening && tweens.GetCount() == 0 && !inputThisFrame_ && script_->ExecutedBlocks() == executedBefore &&
               MovingPictureCount() == 0;
}

bool CVirelle::CreateSound() {
  std::string wavPath;
  if (auto out = arguments_.find("audio-out"); out != arguments_.end())
    wavPath = !out->second.empty() && out->second[0] == '/' ? out->second : shellDirectory_ + "/" + out->second;
  mixer_ = std::make_shared<CSoundMixer>();
  audio_ = CreateSoundDevice(platform_.IsHeadless(), mixer_, wavPath);
  if (!audio_) {
    std::fprintf(stderr, "-audio-out: cannot write %s\n", wavPath.c_str());
    return true;
  }
  sound_ = RegisterSoundTags(*script_, scene_.Files(), mixer_);
  std::weak_ptr<CTextSystem> text = text_;
  // The weak pointer does not keep the text system alive; voices are recorded only while it
  // exists.
  sound_->SetVoiceRecorder([text](const CScriptBlock& tag, bool replay) {
    if (auto t = text.lock()) t->RecordMessageTag(tag, replay);
  });
  script_->Services().sound = sound_.get();
  movieSound_ = std::make_unique<CMovieSound>(mixer_);
  scene_.Video().SetSound(movieSound_.get());
  return false;
}

// Each frame advances by the difference of cumulative sample counts, so rounding never
// accumulates. Frames 0 to n-1 together render exactly VirtualClockSample(n) minus
// VirtualClockSample(0).
void CVirelle::AdvanceSound() {
  // A clock-driven sink renders this frame's share of the virtual clock's samples.
  if (audio_ && audio_->IsClockDriven())
    audio_->Advance(std::size_t(VirtualClockSample(frame_ + 1) - VirtualClockSample(frame_)));
}

void CVirelle::UpdateTextInput() {
  if (!textInput_) return;
  textInput_->Update();
  // The input method's windows open at the field.
  int x = 0, y = 0, w = 0, h = 0;
  const bool field = textInput_->GetFieldRect(x, y, w, h);
  // The window is told only when the field appears, disappears or its corner moves; a size change
  // at the same corner is not passed on.
  if (field == textArea_ && (!field || (x == textAreaX_ && y == textAreaY_))) return;
  textArea_ = field;
  textAreaX_ = x;
  textAreaY_ = y;
  SPlatformEvent corner;
  corner.x = x;
  corner.y = y;
  // The field is in logical pixels: its corner goes through the fit and its size through the
  // scale.
  corner = ToClient(corner);
  const float scale = scene_.Fit().scale;
  window_->SetTextInputArea(field, corner.x, corner.y, int(float(w) * scale), int(float(h) * scale));
}

void CVirelle::Render() { scene_.Render(unchanged_); }

void CVirelle::WriteScreenshot(const std::string& file) {
  CSurface* frame = scene_.SoftwareFrame();
  CSurface captured;
  if (!scene_.IsSoftwareMode()) {
    // A hardware back end's picture is read back from its screen.
    scene_.Renderer().Capture(captured);
    frame = &captured;
  }
  std::vector<std::uint8_t> png;
  // Save returns true on failure; a missing software frame also ends here.
  if (!frame || CPng().Save(*frame, png, 6)) {
    std::fprintf(stderr, "shot %s: the frame could not be encoded\n", file.c_str());
    return;
  }
  // Relative names are written under shellDirectory_. A write failure is reported and the run goes
  // on.
  const std::string path = !file.empty() && file[0] == '/' ? file : shellDirectory_ + "/" + file;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  if (!out) std::fprintf(stderr, "shot %s: cannot write %s\n", file.c_str(), path.c_str());
}

int CVirelle::Run() {
  std::vector<SPlatformEvent> events;
  std::vector<std::string> shots;
  int idleFrames = 0;
  while (!quit_) {
    // Checked before the frame starts, so -frames 100 runs frames 0 to 99.
    if (frameLimit_ != 0 && frame_ >= frameLimit_) {
      Close();
      break;
    }
    // Called first, so the headless clock derives this frame's time before anything reads it.
    platform_.OnFrameStart(frame_);
    events.clear();
    shots.clear();
    platform_.PollEvents(events);
    // Scripted actions follow the platform's events. Answers are queued for dialogs, and shots
    // wait until this frame has rendered.
    for (auto& action : scripted_.TakeFrame(frame_)) {
      switch (action.kind) {
        case CScriptedInput::SAction::Event: events.push_back(ToClient(action.event)); break;
        case CScriptedInput::SAction::Answer: scripted_.PushAnswer(action.answerYes); break;
        case CScriptedInput::SAction::Shot: shots.push_back(action.file); break;
      }
    }
    inputThisFrame_ = !events.empty();
    for (const SPlatformEvent& e : events) HandleEvent(e);
    // A close from an event ends the loop before the frame is updated or drawn.
    if (quit_) break;
    fps_.Wait();
    Update();
    AdvanceSound();
    // A late frame skips drawing to catch up, but its update and sound still run.
    if (!fps_.IsLate()) Render();
    for (const std::string& shot : shots) WriteScreenshot(shot);
    ++frame_;

    // Without a frame limit, a headless run ends after 600 consecutive frames spent waiting for a
    // click or stopped, with no scripted input left and no caret deadline. Any other frame resets
    // the count.
    if (platform_.IsHeadless() && frameLimit_ == 0 && !quit_) {
      const int state = script_->State();
      const bool waitsForInput = (state == CMainScript::kClickWait || state == CMainScript::kStopped) &&
                                 scripted_.Empty() && script_->Caret().deadline == 0;
      idleFrames = waitsForInput ? idleFrames + 1 : 0;
      if (idleFrames >= kHeadlessIdleFrames) {
        std::fprintf(stderr,
                     "headless: the script waits for input at frame %llu and no scripted input is left; "
                     "closing (give -frames to run a fixed number of frames)\n",
                     static_cast<unsigned long long>(frame_));
        Close();
      }
    }
  }
  // A failing Finish is reported, but Run still returns 0.
  if (audio_ && audio_->Finish()) std::fprintf(stderr, "-audio-out: the sound file could not be written\n");
  return 0;
}

}  // namespace virelle
