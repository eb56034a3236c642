#pragma once
// The interpreter: runs the scenario block by block, keeps the execution
// position (caret), the call stack, the wait states, the automatic-advance and
// skip modes, the right-click script, handler blocks and the script log.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "input/CKeyConfig.h"
#include "interpreter/CScriptLog.h"
#include "interpreter/CTagTable.h"
#include "interpreter/IScriptServices.h"
#include "save/ISerializable.h"
#include "script/CScriptBlock.h"
#include "script/CScriptBlockArray.h"
#include "variable/CVarTag.h"

namespace virelle {

class CInput;
class CKelVariables;
class CGlobalData;

// Reads and parses one script file by exact name; returns true when it cannot be opened.
using ScriptReader = std::function<bool(const std::string& name, int charset, CScriptBlockArray& blocks)>;

class CMainScript {
 public:
  enum State {
    kRunning = 0,
    kClickWait = 1,
    kCancellableWait = 2,
    kStopped = 3,
    kTimedWait = 4,
    kHide = 5,
    kBacklog = 6,
    kVideo = 7,
    kHttp = 8,
    kIdle9 = 9,
    kNoBehaviour = 10,
    kIdle = 11,
    kEnded = 12,
  };

  // Key roles tested by the wait states.
  enum Role {
    kRoleAdvance = 0,
    kRoleRclickOpen = 1,
    kRoleRclickLeave = 2,
    kRoleHideEnter = 3,
    kRoleHideLeave = 4,
    kRoleBacklogEnter = 5,
    kRoleBacklogLeave = 6,
    kRoleBacklogBack = 7,
    kRoleBacklogForward = 8,
    kRoleAutoOn = 9,
    kRoleAutoOffByClick = 10,
    kRoleAutoOff = 11,
    kRoleSkipOn = 12,
    kRoleSkipOff = 13,
    kRoleControlSkip = 14,
  };

  // The global event handlers, in their fixed order.
  enum GlobalHandler {
    kOnAutomodeIn = 0,
    kOnAutomodeOut,
    kOnCommandSkipIn,
    kOnCommandSkipOut,
    kOnControlSkipIn,
    kOnControlSkipOut,
    kOnHideIn,
    kOnHideOut,
    kOnBacklogIn,
    kOnBacklogOut,
    kOnDirectionChange,
    kGlobalHandlerCount
  };

  // An execution position and its wait state.
  class CCaret : public ISerializable {
   public:
    // Fields 1 state, 2 previous state (a caret waiting on a deadline or flag is
    // written as running, its state as the previous one), 3 file, 4 index,
    // 6 pending blocks, 7 click-input flag; 5 (deadline) is read, never written.
    void Save(CSerializer& serializer) const override;
    void Load(CSerializer& serializer) override;
    void Reset() { *this = CCaret(); }
    // Stores the old state as the previous one.
    void Set(int value) {
      previousState = state;
      state = value;
    }
    bool IsWaitingForSomething() const { return deadline != 0 || waitText || waitEffect; }

    std::string file;
    std::int32_t index = 0;
    std::uint32_t deadline = 0;  // 0: none
    bool waitText = false;
    bool waitEffect = false;
    std::deque<CScriptBlock> pending;
    bool clickInput = false;
    int state = kRunning;
    int previousState = kRunning;
  };

  // The persisted part of the key configuration (the role -> key set map).
  class CKelKeyConfig : public CKeyConfig, public ISerializable {
   public:
    using CKeyConfig::CKeyConfig;
    // Field 1: the role -> key set map (the wheel flags are not saved).
    void Save(CSerializer& serializer) const override;
    void Load(CSerializer& serializer) override;
  };

  // Hook names called around frames and click waits (set through Lua).
  enum LuaHook { kHookEnterFrame = 0, kHookClickWaitIn = 1, kHookClickWaitOut = 2 };

  // Calls deeper than this fail (a runaway recursion must not exhaust memory).
  static constexpr std::size_t kMaxCallDepth = 65536;
  // By default a frame that has executed this many blocks ends; the next frame goes on.
  static constexpr int kMaxBlocksPerFrame = 4'000'000;
  void SetFrameBlockLimit(int limit) { m_frameBlockLimit = limit > 0 ? limit : kMaxBlocksPerFrame; }

  CMainScript(CInput* input, ScriptReader reader, ScriptServices services = {});
  ~CMainScript();
  CMainScript(const CMainScript&) = delete;
  CMainScript& operator=(const CMainScript&) = delete;

  // Resets the interpreter; with keep false also reads the persistent files and
  // loads the boot script. Returns true on failure.
  bool Boot(bool keep);
  // One frame with the frame time in milliseconds.
  void Step(std::uint32_t now);
  // Executes one block; true when the frame must end.
  bool Execute(const CScriptBlock& block, bool replay);
  // Loads a script into the cache; `name` may become name + ".iet". True on failure.
  bool Load(std::string& name);
  bool Load(const std::string& name) {
    std::string n = name;
    return Load(n);
  }
  bool Jump(const std::string& file, const std::string& label);
  bool Call(const std::string& file, const std::string& label);
  bool Return();
  bool RunHandler(const CScriptBlock& handler);
  // A layer event fired (event 0 and 1 latch once per frame unless `latch` is set).
  void LayerEvent(int event, bool latch, const CScriptBlock& handler);
  void SetState(int value);
  void Resume();
  // How input may stop the running full-window movie: 1 the advance key or skip
  // mode, 2 the right-click key, anything else nothing.
  void SetVideoSkipMode(int mode) { m_videoSkipMode = mode; }
  void SetAutomode(bool on, bool force);
  void SetCommandSkip(bool on, bool force);
  void SetControlSkip(bool on, bool force);
  void AllowAutomode(bool allow);
  void AllowSkip(bool allow);
  bool IsSkipping() const { return m_skipAllowed && (m_commandSkip || m_controlSkip); }
  // The game window closes: with an autosave mode, open modes and waits are
  // ended, right-click mode is left through "leave" and "autosave.dat" is
  // written; the global data files are always written. Nothing after the end.
  void Close();
  // Discards the cache and reloads the files of the call stack and the caret.
  void DebugReload();

  // Writes a log line at `level` (indented by the call depth).
  void Log(int level, std::string_view text);
  // "<file>(<line>): " + text, the common form of script messages.
  void LogAt(int level, int line, std::string_view text);
  // Converts one of the engine's UTF-8 messages to the game's character set.
  std::string Local(std::string_view utf8) const;

  int State() const { return m_caret.state; }
  // Blocks executed since construction (statistics).
  std::uint64_t ExecutedBlocks() const { return m_executed; }
  const CCaret& Caret() const { return m_caret; }
  CCaret& Caret() { return m_caret; }
  const std::deque<CCaret>& CallStack() const { return m_callStack; }
  std::deque<CCaret>& CallStack() { return m_callStack; }
  CTagTable& Tags() { return m_tags; }
  CKelVariables& Variables() { return *m_variables; }
  std::shared_ptr<CKelVariables> VariablesPtr() { return m_variables; }
  CKelKeyConfig& KeyConfig() { return m_keyConfig; }
  CScriptLog& ScriptLog() { return m_log; }
  CInput* Input() { return m_input; }
  ScriptServices& Services() { return m_services; }
  CGlobalData& GlobalData() { return *m_globalData; }
  std::mt19937& Random() { return m_random; }
  // The var tag's function library (later subsystems register their queries here).
  CVarTag& VarTag() { return m_varTag; }
  const CVarTag::LogSink& VarLogSink() const { return m_varLog; }
  int Charset() const { return m_charset; }
  std::uint32_t FrameTime() const { return m_frameTime; }
  // Milliseconds of the frame clock now (the platform's clock, else the frame time).
  std::uint32_t Now();

  // Script cache and the read-block record.
  const CScriptBlockArray* Blocks(const std::string& file) const;
  std::map<std::string, std::set<int>> VisitedRecord() const;
  void SetVisitedRecord(const std::map<std::string, std::set<int>>& record);

  // Modes and settings read and changed by tags.
  bool AutomodeAllowed() const { return m_automodeAllowed; }
  bool Automode() const { return m_automode; }
  bool SkipAllowed() const { return m_skipAllowed; }
  bool CommandSkip() const { return m_commandSkip; }
  bool ControlSkip() const { return m_controlSkip; }
  bool& StopByClick() { return m_stopByClick; }
  bool& StopByStop() { return m_stopByStop; }
  std::vector<std::string>& SyncSounds() { return m_syncSounds; }
  std::vector<std::string>& MacroFiles() { return m_macroFiles; }
  std::string& RclickScript() { return m_rclickScript; }
  bool& RclickEnabled() { return m_rclickEnabled; }
  bool& RclickRequest() { return m_rclickRequest; }
  bool InRclickMode() const { return m_inRclick; }
  int RclickDepth() const { return m_rclickDepth; }
  bool& HideEnabled() { return m_hideEnabled; }
  bool& HideRequest() { return m_hideRequest; }
  std::set<std::string>& HideLayers() { return m_hideLayers; }
  bool& BacklogEnabled() { return m_backlogEnabled; }
  bool& BacklogRequest() { return m_backlogRequest; }
  std::string& BacklogLayer() { return m_backlogLayer; }
  int& AutosaveMode() { return m_autosaveMode; }
  std::map<int, CScriptBlock>& KeyHandlers() { return m_keyHandlers; }
  // Per layer id, the layer event tags (set and delete) in the order run, so that
  // a loaded save can set the handlers again.
  std::map<std::string, std::vector<CScriptBlock>>& LayerEventTags() { return m_layerEventTags; }
  CScriptBlock& GlobalEventHandler(int which) { return m_globalHandlers[which]; }
  std::string& HookName(int which) { return m_hooks[which]; }
  std::string& CurrentMessageLayer() { return m_messageLayer; }
  std::string& AutomodeIndicator() { return m_automodeIndicator; }
  std::deque<CScriptBlock>& AfterWait() { return m_afterWait; }
  // Screen direction as reported by the window (never changes on this platform).
  void SetScreenDirection(int direction) { m_screenDirection = direction; }
  // Actions run at the start of the next frame step.
  void Defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }

  // Writes "saveg.dat" (when forced or changed) and "system.dat" (when changed).
  void SavePersistent(bool force);

  // The engine's "s." values set at boot and after a saved game is loaded.
  void SetSystemVariables();

 private:
  friend class CControlTags;

  struct FileEntry {
    CScriptBlockArray blocks;
    std::unordered_map<std::string, int> labels;
  };

  FileEntry* Entry(const std::string& file);
  void BindDefaultKeys();
  void RegisterBuiltinTags();
  std::string Evaluate(const std::string& value);
  bool ExecuteText(const CScriptBlock& block, bool replay);
  bool ExecuteTag(const CScriptBlock& block, bool replay);
  bool CallMacro(const CScriptBlock& block);
  void LogBlock(const CScriptBlock& block);
  void RunHandlerBlock(int which);
  void CallHook(int which, const char* label);
  // The per-state handling of the frame loop; returns false when the frame ends.
  bool HandleState(bool& returnNow);
  bool HandleWait();
  bool HandleRclick();
  void EnterHide();
  void LeaveHide();
  bool EnterBacklog();
  void LeaveBacklog();
  void FadeBacklogDisplay(bool in);
  void EndWait();

  CInput* m_input;
  ScriptReader m_reader;
  ScriptServices m_services;
  CTagTable m_tags;
  std::shared_ptr<CKelVariables> m_variables;
  std::unique_ptr<CGlobalData> m_globalData;
  CKelKeyConfig m_keyConfig;
  CScriptLog m_log;
  std::mt19937 m_random;
  CVarTag m_varTag;
  CVarTag::LogSink m_varLog;

  std::unordered_map<std::string, FileEntry> m_cache;
  // Read-block record: per file, one flag per block index. Survives a reload of the cache.
  std::unordered_map<std::string, std::vector<char>> m_visited;
  std::vector<char>* m_currentVisited = nullptr;
  // Cached lookup of the caret's file for the running loop.
  FileEntry* m_current = nullptr;
  std::string m_currentName;

  std::vector<std::string> m_macroFiles;
  CCaret m_caret;
  std::deque<CCaret> m_callStack;
  std::deque<CScriptBlock> m_afterWait;
  std::vector<std::function<void()>> m_deferred;
  int m_charset = 0;
  std::uint32_t m_frameTime = 0;
  bool m_automodeAllowed = false;
  bool m_automode = false;
  bool m_skipAllowed = true;
  bool m_commandSkip = false;
  bool m_controlSkip = false;
  bool m_stopByClick = true;
  bool m_stopByStop = true;
  std::vector<std::string> m_syncSounds;
  std::string m_rclickScript = "rclick.iet";
  bool m_rclickEnabled = true;
  bool m_rclickRequest = false;
  bool m_inRclick = false;
  int m_rclickDepth = 0;
  bool m_hideEnabled = false;
  bool m_hideRequest = false;
  std::set<std::string> m_hideLayers;
  bool m_backlogEnabled = false;
  bool m_backlogRequest = false;
  std::string m_backlogLayer = "backlog";
  int m_autosaveMode = 0;
  std::map<int, CScriptBlock> m_keyHandlers;
  std::map<std::string, std::vector<CScriptBlock>> m_layerEventTags;
  std::array<CScriptBlock, kGlobalHandlerCount> m_globalHandlers;
  int m_screenDirection = 0;
  int m_previousScreenDirection = 0;
  std::array<std::string, 3> m_hooks;
  std::string m_messageLayer;
  std::string m_automodeIndicator;
  std::string m_lastExecutedName;
  std::array<bool, 2> m_eventLatch{};
  std::uint64_t m_executed = 0;
  int m_frameBlocks = 0;
  int m_frameBlockLimit = kMaxBlocksPerFrame;
  int m_videoSkipMode = 1;
};

}  // namespace virelle
