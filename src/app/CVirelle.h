#pragma once
// The application object: the game window, the frame clock, the input, the scene
// and the interpreter, and the frame loop that drives them.
#include <cstdint>
#include <memory>
#include <string>

#include "app/CEventKeyState.h"
#include "app/CFps.h"
#include "app/CHostServices.h"
#include "app/CScene.h"
#include "app/CScriptedInput.h"
#include "app/IHostPlatform.h"
#include "interpreter/IScriptServices.h"
#include "input/CInput.h"
#include "system/CDynamicVariables.h"

namespace virelle {

class CMainScript;
class CMainScriptLua;
class CTextSystem;
class CTextInput;
class CBacklogHost;
class CMovieSound;
class CSoundMixer;
class CSoundSystem;
class ISoundDevice;
class CDebugLink;
class CKelHttp;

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
  bool CreateWindowWithFitting(SWindowParams params);
  void HandleEvent(const SPlatformEvent& e);
  void Update();
  // The mixer, its output and the sound tags; true when the output cannot be made.
  bool CreateSound();
  void AdvanceSound();
  void Render();
  void Close();
  void ClosingSave();
  void ToggleFullScreen();
  void WriteScreenshot(const std::string& file);
  // Scripted positions are logical pixels; the input sees client pixels.
  SPlatformEvent ToClient(SPlatformEvent e) const;
  // Removes a finished text input and places the platform's text input at the field.
  void UpdateTextInput();

  IHostPlatform& platform_;
  std::string shellDirectory_;  // where scripted screenshots are written
  ArgumentMap arguments_;
  CScriptedInput scripted_;
  CFps fps_;
  std::unique_ptr<IHostWindow> window_;
  CEventKeyState keyState_;
  CInput input_;
  CScene scene_;
  CHostServices services_;
  std::unique_ptr<CMainScript> script_;
  std::unique_ptr<CMainScriptLua> lua_;
  std::shared_ptr<IDisplayHost> display_;  // the layer tags' host, kept while the interpreter runs
  std::shared_ptr<CBacklogHost> backlog_;  // backlog tags and the viewer of backlog mode
  std::shared_ptr<CSoundMixer> mixer_;     // every playing sound, mixed for the device
  std::unique_ptr<ISoundDevice> audio_;    // the audio device or the headless sink
  std::shared_ptr<CSoundSystem> sound_;    // the sound tags and managers, the interpreter's sound host
  std::unique_ptr<CMovieSound> movieSound_;  // a full-window movie's sound track
  std::shared_ptr<CTextSystem> text_;      // message layers, the message output of the interpreter
  std::unique_ptr<CDebugLink> debug_;      // the debugger channel and echo endpoint of log modes 2 and 3
  std::shared_ptr<CKelHttp> http_;         // the request of "httpget"/"httppost"
  std::shared_ptr<CTextInput> textInput_;  // the "ime" tag's text field or message-layer input
  bool textArea_ = false;                  // text input is placed at a field
  int textAreaX_ = 0, textAreaY_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t frameLimit_ = 0;  // 0: no limit
  bool quit_ = false;
  bool inputThisFrame_ = false;  // events reached the frame: layers may react
  bool unchanged_ = false;       // nothing that draws changed in this frame's update
  int clientW_ = 0, clientH_ = 0;
  bool fixedAspect_ = false;
  float aspect_ = 0.0f;
  bool screenSaver_ = false;
  bool saverPointSet_ = false;
  int saverX_ = 0, saverY_ = 0;
};

}  // namespace virelle
