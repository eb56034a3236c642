#pragma once
// The interpreter's view of the subsystems it drives. Each subsystem (window,
// message layers, display tree, sound, video, Lua, save slots) implements its
// interface and hands it to CMainScript; with an interface absent the
// interpreter behaves as if that subsystem had nothing to show or to wait for.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace virelle {

class CScriptBlock;

// The host system: window title, message boxes, starting a program, the clock.
// Texts are in the game's character set (convert with ToTerminalText for SDL).
class IPlatform {
 public:
  virtual ~IPlatform() = default;
  virtual void SetCaption(const std::string& text) = 0;
  // A message box with OK (blocking until answered).
  virtual void ShowMessage(const std::string& title, const std::string& text) = 0;
  // A message box with Yes and No; true for Yes. Headless runs answer from scripted input.
  virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
  // Starts a program without a shell; argv[0] is looked up in PATH. Result not checked.
  virtual void StartProcess(const std::vector<std::string>& argv) = 0;
  // Milliseconds of the frame clock (the clock the frame step receives).
  virtual std::uint32_t Now() = 0;
};

// The current message layer (text display).
class IMessageOutput {
 public:
  enum WriteResult { kWritten = 0, kTooLong = 1, kOverflow = 2 };
  virtual ~IMessageOutput() = default;
  // Writes a text block; on overflow `rest` receives the part that did not fit.
  virtual WriteResult WriteText(const CScriptBlock& text, bool replay, std::string& rest) = 0;
  virtual bool IsDisplayFinished() = 0;
  virtual void CompleteDisplay() = 0;
  virtual bool AreEffectsFinished() = 0;
  virtual void StartSceneIn() = 0;
  virtual void ShowClickGlyph(bool page) = 0;
  virtual void RemoveClickGlyph() = 0;
  virtual bool IsClickGlyphShown() = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  virtual void ShowAutomodeIndicator(bool on) = 0;
  // The interpreter rebooted: message layers and their settings start afresh.
  virtual void Reset() {}
};

// The display tree and transitions.
class IDisplayHost {
 public:
  virtual ~IDisplayHost() = default;
  virtual void SetRootEnabled(bool enabled) = 0;
  virtual void FadeLayers(const std::set<std::string>& names, bool in, int msec) = 0;
  virtual void FinishTransitions() = 0;
  // The whole screen fades in from 0 over `msec`; when the fade ends the host
  // finishes running transitions and calls CMainScript::Resume() if the caret is
  // still in the cancellable wait (state 2).
  virtual void StartResetFade(int msec) = 0;
  // Root replaced, named layers deleted, message layers recreated.
  virtual void Rebuild() = 0;
  virtual void ToggleFullscreen() = 0;
  // Shows what the script staged on the layer tree; the end of a click wait runs it.
  virtual void Flip() {}
};

// Sound managers as far as the interpreter needs them.
class ISoundHost {
 public:
  virtual ~ISoundHost() = default;
  virtual void Advance() = 0;
  virtual bool IsChannelPlaying(const std::string& id) = 0;
  virtual void Recreate() = 0;
};

// The embedded Lua state.
class ILuaHost {
 public:
  virtual ~ILuaHost() = default;
  // Runs a chunk; returns true on failure with the message in `error`.
  virtual bool RunChunk(const std::string& script, std::string& error) = 0;
  // Calls a global function by name; returns true on failure.
  virtual bool CallFunction(const std::string& name, std::string& error) = 0;
};

// The backlog viewer: past pages replayed into a message layer.
class IBacklogHost {
 public:
  virtual ~IBacklogHost() = default;
  // Shows the newest page on the message layer `layer`; true when there is
  // nothing to show or no such layer can be made.
  virtual bool Open(const std::string& layer) = 0;
  // One page older (`up`) or newer; true when scrolling newer passed the newest
  // page, which leaves the backlog.
  virtual bool Scroll(bool up) = 0;
  virtual void Close() = 0;
  // Layers faded out while the backlog is shown.
  virtual std::set<std::string> HiddenLayers() = 0;
  // The layer shown behind the backlog for the current message layer; empty when none.
  virtual std::string DisplayLayer() = 0;
  // The interpreter rebooted: no pages, start-up settings.
  virtual void Reset() {}
};

// Game saves (the save subsystem): automatic slot writing.
class ISaveSlots {
 public:
  virtual ~ISaveSlots() = default;
  virtual void SaveSlot(const std::string& name, bool withBacklog) = 0;
};

// The full-window movie player, as far as the video wait needs it.
class IVideoHost {
 public:
  virtual ~IVideoHost() = default;
  virtual bool IsPlaying() = 0;
  virtual void Stop() = 0;
};

// The debugger link: the shared-memory channel of log mode 2 and the echo
// endpoint of log mode 3 (the network subsystem).
class IDebugLink {
 public:
  virtual ~IDebugLink() = default;
  // The "debug" tag set log mode `mode`: 2 makes the channel, 3 the endpoint,
  // each once; they stay until the interpreter goes.
  virtual void Open(int mode) = 0;
  // Frame step in log mode 2: `text` (the frame's log lines, maybe empty) goes
  // out as one message, then the channel is polled.
  virtual void ServeLog(const std::string& text) = 0;
  // Frame step in log mode 3: the endpoint accepts, reads and echoes.
  virtual void ServeEndpoint() = 0;
  // The interpreter goes: the last log lines are sent and, for a debugger that
  // still answers, briefly waited on.
  virtual void Finish(const std::string& text) = 0;
};

// The request of "httpget" and "httppost" while the caret waits for it (state 8).
class IHttpHost {
 public:
  virtual ~IHttpHost() = default;
  // Advances the request by at most one send or receive; true ends the wait.
  virtual bool Poll() = 0;
};

struct ScriptServices {
  IPlatform* platform = nullptr;
  IMessageOutput* message = nullptr;
  IDisplayHost* display = nullptr;
  ISoundHost* sound = nullptr;
  ILuaHost* lua = nullptr;
  ISaveSlots* saves = nullptr;
  IBacklogHost* backlog = nullptr;
  IVideoHost* video = nullptr;
  IDebugLink* debug = nullptr;
  IHttpHost* http = nullptr;
};

}  // namespace virelle
