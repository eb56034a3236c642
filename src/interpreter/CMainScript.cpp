/*
 * Runs the game script: script files are read into a cache of blocks and label indices, and a
 * caret (file, block index, state, pending blocks, wait flags) with a call stack of saved carets
 * walks them. Step, once a frame, calls HandleState in a loop until a block yields, the state
 * stops the loop or the per-frame limit is reached; the running state executes blocks, the wait
 * states check key roles, deadlines and the message layer, and hide, backlog and video wait for
 * their own roles. Handlers set by tags run through RunHandler as a jump or call plus an optional
 * queued block; layer events arriving in other states are queued in m_afterWait for Resume. Boot
 * resets all of this and loads the boot script; Close leaves any mode, autosaves and saves
 * persistent data.
 */
#include "interpreter/CMainScript.h"

#include <chrono>
#include <ctime>

#include "encoding/LocalText.h"
#include "input/CInput.h"
#include "interpreter/InterpreterMessages.h"
#include "interpreter/ScriptText.h"
#include "save/CGlobalData.h"
#include "system/CDynamicVariables.h"
#include "system/Charset.h"
#include "variable/CKelVariables.h"

namespace virelle {

namespace {

// Virtual key codes of the default bindings.
enum Key {
  // Codes 1 and 2 are the left and right mouse buttons in the key-state numbering.
  kLeft = 1, kRight = 2, kBack = 8, kEnter = 13, kShift = 16, kCtrl = 17, kEsc = 27, kSpace = 32,
  kUpKey = 38, kDownKey = 40, kA = 65, kF5 = 116,
};

// True when `deadline` lies before `now` on the wrapping millisecond clock.
bool Before(std::uint32_t deadline, std::uint32_t now) { return std::int32_t(deadline - now) < 0; }

}  // namespace

void RegisterControlTags(CTagTable& table);
void RegisterSystemTags(CTagTable& table);

// The random generator is seeded with the current time; the default bindings and the control and
// system tags are installed before any script runs.
CMainScript::CMainScript(CInput* input, ScriptReader reader, ScriptServices services)
    : m_input(input),
      m_reader(std::move(reader)),
      m_services(services),
      m_variables(std::make_shared<CKelVariables>()),
      m_globalData(std::make_unique<CGlobalData>(*this)),
      m_keyConfig(input),
      m_random(std::uint32_t(std::time(nullptr))),
      m_varLog([this](int level, std::string_view line) { Log(level, line); }) {
  m_variables->AddQuote('\'');
  BindDefaultKeys();
  RegisterControlTags(m_tags);
  RegisterSystemTags(m_tags);
}

CMainScript::~CMainScript() {
  // Lines logged in the last frame have not been sent yet.
  if (m_services.debug) m_services.debug->Finish(m_log.Mode() == CScriptLog::kBuffered ? m_log.TakeBuffer() : "");
}

// Each role is the index of its list: 0 advance, 1 open right-click, and so on. The hide-leave
// list is shared by roles 4, 10 and 13.
void CMainScript::BindDefaultKeys() {
  const std::vector<int> leaveHide = {kLeft, kRight, CInput::kWheelUp, CInput::kWheelDown, kEnter, kEsc, kBack,
                                      kSpace, kUpKey, kDownKey, kA, kShift, kCtrl};
  const std::vector<std::vector<int>> roles = {
      {kLeft, CInput::kWheelDown, kEnter},                                          // 0 advance
      {kRight, kEsc},                                                               // 1 open right-click
      {kRight, kEsc, kBack},                                                        // 2 leave right-click
      {kSpace, kBack},                                                              // 3 enter hide
      leaveHide,                                                                    // 4 leave hide
      {CInput::kWheelUp, kUpKey},                                                   // 5 enter backlog
      {kRight, kEsc, kBack},                                                        // 6 leave backlog
      {CInput::kWheelUp, kUpKey},                                                   // 7 backlog back
      {CInput::kWheelDown, kDownKey},                                               // 8 backlog forward
      {kA},                                                                         // 9 automode on
      leaveHide,                                                                    // 10 automode off
      {kRight, kEsc, kBack, kSpace, CInput::kWheelUp, kUpKey, kA, kShift, kCtrl},  // 11 automode off
      {kShift},                                                                     // 12 command skip on
      leaveHide,                                                                    // 13 command skip off
      {kCtrl},                                                                      // 14 control skip held
  };
  for (int role = 0; role < int(roles.size()); ++role) {
    // Clearing first makes a second call replace the bindings rather than add to them.
    m_keyConfig.ClearRole(role);
    for (int key : roles[role]) m_keyConfig.AddKey(role, key);
  }
}

std::string CMainScript::Local(std::string_view utf8) const { return LocalText(utf8, m_charset); }

// Without a platform clock the time passed to the last Step is used.
std::uint32_t CMainScript::Now() { return m_services.platform ? m_services.platform->Now() : m_frameTime; }

// ---------------------------------------------------------------- logging

void CMainScript::Log(int level, std::string_view text) { m_log.Write(level, int(m_callStack.size()), text); }

void CMainScript::LogAt(int level, int line, std::string_view text) {
  // Checked before the string is built, so filtered levels cost nothing. The line reads
  // "file(line): text" with the caret's current file.
  if (!m_log.Accepts(level)) return;
  std::string s = m_caret.file;
  s += '(';
  s += std::to_string(line);
  s += "): ";
  s += text;
  Log(level, s);
}

void CMainScript::LogBlock(const CScriptBlock& block) {
  // Error blocks log at level 1, others at 3. A secret attribute is shown masked and not
  // evaluated; a "$" value is followed by its result, such as x="$a"(5).
  int level = block.IsError() ? 1 : 3;
  if (!m_log.Accepts(level)) return;
  std::string items;
  for (const auto& [name, value] : block.attributes) {
    items += ' ';
    items += name;
    items += "=\"";
    if (CScriptLog::IsSecret(block, name)) {
      items += CScriptLog::kMasked;
      items += '"';
      continue;
    }
    items += value;
    items += '"';
    if (!value.empty() && value[0] == '$') {
      items += '(';
      items += Evaluate(value);
      items += ')';
    }
  }
  LogAt(level, block.line, block.name + items);
}

// ---------------------------------------------------------------- loading

CMainScript::FileEntry* CMainScript::Entry(const std::string& file) {
  auto it = m_cache.find(file);
  // Null when the file is not cached; callers Load first.
  return it == m_cache.end() ? nullptr : &it->second;
}

// Returns true on failure. The name is tried as given, then with ".iet" added; on success `name`
// may be rewritten, so "main" becomes "main.iet" when only that file reads. A cached name returns
// at once without reading again.
bool CMainScript::Load(std::string& name) {
  if (m_cache.count(name)) return false;
  std::string longer = name + ".iet";
  if (m_cache.count(longer)) {
    name = longer;
    return false;
  }
  CScriptBlockArray blocks;
  // Without a reader no file can load.
  if (!m_reader) return true;
  // The reader returns true on failure; the blocks are cleared before the second try so nothing
  // from the first attempt is kept.
  if (m_reader(name, m_charset, blocks)) {
    blocks.clear();
    if (m_reader(longer, m_charset, blocks)) return true;
    name = longer;
  }
  FileEntry entry;
  // Type and name are read without building the blocks; only "lua" blocks are built.
  for (int i = 0; i < int(blocks.size()); ++i) {
    const int type = blocks.TypeAt(i);
    if (type == CScriptBlock::TYPE_LABEL) {
      // A later label with the same name overwrites the earlier index.
      entry.labels[std::string(blocks.NameAt(i))] = i;
    } else if (type == CScriptBlock::TYPE_TAG && blocks.NameAt(i) == "lua") {
      CScriptBlock& block = *blocks[i];
      if (m_services.lua) {
        std::string error;
        // Lua blocks run once, when the file loads; an error is logged at level 1 with the file
        // and the block's line.
        if (m_services.lua->RunChunk(block.Get("script"), error))
          m_log.Write(1, int(m_callStack.size()),
                      name + "(" + std::to_string(block.line) + "): [Lua] " + error);
      }
      // The chunk text is emptied after it has run.
      block.attributes["script"].clear();
    }
  }
  entry.blocks = std::move(blocks);
  std::vector<char>& visited = m_visited[name];
  // Visited flags are only grown, so flags already set for this file, as by SetVisitedRecord, are
  // kept.
  if (visited.size() < entry.blocks.size()) visited.resize(entry.blocks.size(), 0);
  m_cache[name] = std::move(entry);
  // Makes HandleState look the caret's entry up again.
  m_current = nullptr;
  return false;
}

const CScriptBlockArray* CMainScript::Blocks(const std::string& file) const {
  auto it = m_cache.find(file);
  return it == m_cache.end() ? nullptr : &it->second.blocks;
}

std::map<std::string, std::set<int>> CMainScript::VisitedRecord() const {
  std::map<std::string, std::set<int>> record;
  for (const auto& [file, flags] : m_visited) {
    std::set<int>& set = record[file];
    // Flags become sets of block indices, one set per file that has flags, even when empty.
    for (int i = 0; i < int(flags.size()); ++i)
      if (flags[i]) set.insert(i);
  }
  return record;
}

void CMainScript::SetVisitedRecord(const std::map<std::string, std::set<int>>& record) {
  m_visited.clear();
  for (const auto& [file, set] : record) {
    std::vector<char>& flags = m_visited[file];
    for (int i : set) {
      if (i < 0 || i >= (1 << 24)) continue;  // a damaged record must not allocate without bound
      if (std::size_t(i) >= flags.size()) flags.resize(std::size_t(i) + 1, 0);
      flags[i] = 1;
    }
  }
  // Cached files get flags as long as their block lists, so HandleState can index the flags with
  // any valid block index.
  for (auto& [file, entry] : m_cache) {
    std::vector<char>& flags = m_visited[file];
    if (flags.size() < entry.blocks.size()) flags.resize(entry.blocks.size(), 0);
  }
  // m_currentVisited pointed into the cleared map; resetting m_current makes HandleState fetch
  // both again.
  m_current = nullptr;
}

void CMainScript::DebugReload() {
  m_cache.clear();
  m_current = nullptr;
  // Carets keep their indices, which now point into the newly read blocks; a failed load leaves
  // that file out of the cache.
  for (CCaret& caret : m_callStack) Load(caret.file);
  Load(m_caret.file);
  if (m_services.platform)
    m_services.platform->ShowMessage(Local(messages::kDebugCaption), Local(messages::kDebugReloaded));
}

// ---------------------------------------------------------------- moving the caret

bool CMainScript::Jump(const std::string& file, const std::string& label) {
  // An empty file means the caret's current file.
  std::string name = file.empty() ? m_caret.file : file;
  if (Load(name)) return true;
  FileEntry* entry = Entry(name);
  int index = 0;
  if (!label.empty()) {
    // A missing label fails without moving the caret; an empty label starts at block 0.
    auto it = entry->labels.find(label);
    if (it == entry->labels.end()) return true;
    index = it->second;
  }
  m_caret.file = name;
  m_caret.index = index;
  m_caret.deadline = 0;
  m_caret.waitText = false;
  m_caret.waitEffect = false;
  // Pending blocks belong to the old place and are dropped, together with every wait.
  m_caret.pending.clear();
  if (m_services.message) m_services.message->RemoveClickGlyph();
  // SetState does nothing while the caret is idle.
  SetState(kRunning);
  return false;
}

bool CMainScript::Call(const std::string& file, const std::string& label) {
  // At the depth limit the call is logged at level 1 and fails.
  if (m_callStack.size() >= kMaxCallDepth) {
    LogAt(1, 0, "[" + file + " " + label + "] " + Local(messages::kCallTooDeep));
    return true;
  }
  // The caret is saved before Jump overwrites it, and dropped again if the jump fails.
  m_callStack.push_back(m_caret);
  if (Jump(file, label)) {
    m_callStack.pop_back();
    return true;
  }
  // Inside the right-click script, calls are counted so Return can tell the right-click call
  // itself from calls made within it.
  if (m_inRclick) ++m_rclickDepth;
  // Each successful call gets its own variable scope, popped by Return.
  m_variables->PushScope();
  return false;
}

bool CMainScript::Return() {
  // True with an empty stack: the top-level script has no caller.
  if (m_callStack.empty()) return true;
  m_caret = std::move(m_callStack.back());
  m_callStack.pop_back();
  if (m_inRclick) {
    if (m_rclickDepth > 0) {
      --m_rclickDepth;
    } else {
      // Returning from the right-click call itself leaves right-click mode and saves persistent
      // data.
      m_inRclick = false;
      SavePersistent(false);
    }
  }
  m_variables->PopScope();
  return false;
}

bool CMainScript::RunHandler(const CScriptBlock& handler) {
  // Returns true for an empty handler or an unknown place, false otherwise, including for a
  // handler with neither place nor "handler".
  if (handler.name.empty()) return true;
  if (handler.Has("file") || handler.Has("label")) {
    // "call" present and not "0" makes a call, otherwise a jump.
    bool call = handler.Has("call") && handler.Get("call") != "0";
    bool failed = call ? Call(handler.Get("file"), handler.Get("label")) : Jump(handler.Get("file"), handler.Get("label"));
    if (failed) {
      LogAt(1, handler.line,
            "[" + handler.name + " file=\"" + handler.Get("file") + "\" label=\"" + handler.Get("label") + "\"] " +
                Local(messages::kPlaceNotFound));
      return true;
    }
  }
  if (handler.Has("handler")) {
    CScriptBlock copy = handler;
    copy.name = handler.Get("handler");
    // Queued after the jump because Jump clears the pending list. Example: handler="foo" queues a
    // copy of the block named "foo", which runs as a tag before the next script block.
    m_caret.pending.push_back(std::move(copy));
  }
  return false;
}

void CMainScript::LayerEvent(int event, bool latch, const CScriptBlock& handler) {
  if ((event == 0 || event == 1) && !latch) {
    // A non-penetrating click or roll-over runs once per frame; Step resets the latch.
    if (m_eventLatch[event]) return;
    m_eventLatch[event] = true;
  }
  int s = m_caret.state;
  // In these states the handler runs at once.
  if (s == kRunning || s == kClickWait || s == kStopped || s == kTimedWait) {
    RunHandler(handler);
    return;
  }
  if (handler.name.empty()) return;
  if (handler.Has("handler")) {
    CScriptBlock copy = handler;
    copy.name = handler.Get("handler");
    // In other states (hide, backlog, video and the like) the blocks wait for Resume, which takes
    // m_afterWait from the back: the jump or call pushed below runs before this handler block, as
    // in RunHandler.
    m_afterWait.push_back(std::move(copy));
  }
  // Only a handler that names a place moves the caret (as when run at once).
  if (!handler.Has("file") && !handler.Has("label")) return;
  CScriptBlock move = handler;
  // Renamed to the tag that performs the move, keeping "file" and "label".
  move.name = (handler.Has("call") && handler.Get("call") != "0") ? "call" : "jump";
  m_afterWait.push_back(std::move(move));
}

void CMainScript::RunHandlerBlock(int which) { RunHandler(m_globalHandlers[which]); }

void CMainScript::CallHook(int which, const char* label) {
  std::string& name = m_hooks[which];
  // No hook name or no Lua: nothing to call.
  if (name.empty() || !m_services.lua) return;
  std::string error;
  if (m_services.lua->CallFunction(name, error)) {
    Log(1, std::string("[Lua] ") + label + " -> " + name + "(): " + error);
    // A failing hook is cleared so its error is logged once, not every frame.
    name.clear();
  }
}

// ---------------------------------------------------------------- states and modes

void CMainScript::SetState(int value) {
  if (m_caret.state == kIdle) return;
  m_caret.Set(value);
  // Stopping to wait (outside a skip) saves persistent data and, in autosave mode 2, the autosave
  // slot.
  if ((value == kClickWait || value == kStopped) && !IsSkipping()) {
    SavePersistent(false);
    if (m_autosaveMode == 2 && m_services.saves) m_services.saves->SaveSlot("autosave.dat", false);
  }
  // Entering hide or backlog runs the matching global handler; entering a click wait calls the Lua
  // hook.
  switch (value) {
    case kEnded: SavePersistent(true); break;
    case kHide: RunHandlerBlock(kOnHideIn); break;
    case kBacklog: RunHandlerBlock(kOnBacklogIn); break;
    case kClickWait: CallHook(kHookClickWaitIn, "OnClickWaitIn"); break;
    default: break;
  }
}

void CMainScript::Resume() {
  int left = m_caret.state;
  m_caret.state = m_caret.previousState;
  // The two states are swapped, so the state that was left becomes the previous one.
  m_caret.previousState = left;
  // The end of a click wait shows the layers the script staged before it.
  if (left == kClickWait && m_services.display) m_services.display->Flip();
  std::deque<CScriptBlock> blocks;
  // Swapped out first, so blocks queued while these run wait for the next Resume; the queue runs
  // from its back.
  blocks.swap(m_afterWait);
  while (!blocks.empty()) {
    CScriptBlock block = std::move(blocks.back());
    blocks.pop_back();
    Execute(block, false);
  }
  // The leave handlers run after the queued blocks.
  switch (left) {
    case kHide: RunHandlerBlock(kOnHideOut); break;
    case kBacklog: RunHandlerBlock(kOnBacklogOut); break;
    case kClickWait: CallHook(kHookClickWaitOut, "OnClickWaitOut"); break;
    default: break;
  }
}

void CMainScript::EndWait() {
  m_caret.deadline = 0;
  m_caret.waitText = false;
  m_caret.waitEffect = false;
  m_caret.clickInput = false;
  if (m_services.message) m_services.message->RemoveClickGlyph();
  // Forces the caret back to running whatever state came before the wait.
  m_caret.previousState = kRunning;
  Resume();
}

void CMainScript::SetAutomode(bool on, bool force) {
  // Turning on is refused while not allowed unless forced; an unchanged value returns so the
  // handlers do not run again.
  if (on && !m_automodeAllowed && !force) return;
  if (on == m_automode) return;
  m_automode = on;
  if (m_services.message && !m_automodeIndicator.empty()) m_services.message->ShowAutomodeIndicator(on);
  m_variables->SetInt("s.status.automode", on ? 1 : 0);
  // Turning automode off mid-wait drops its deadline, so the click wait no longer ends by time.
  if (!on && m_caret.state == kClickWait) m_caret.deadline = 0;
  RunHandlerBlock(on ? kOnAutomodeIn : kOnAutomodeOut);
}

void CMainScript::SetCommandSkip(bool on, bool force) {
  if (on && !m_skipAllowed && !force) return;
  if (on == m_commandSkip) return;
  m_commandSkip = on;
  m_variables->SetInt("s.status.commandskip", on ? 1 : 0);
  RunHandlerBlock(on ? kOnCommandSkipIn : kOnCommandSkipOut);
}

void CMainScript::SetControlSkip(bool on, bool force) {
  if (on && !m_skipAllowed && !force) return;
  if (on == m_controlSkip) return;
  m_controlSkip = on;
  m_variables->SetInt("s.status.controlskip", on ? 1 : 0);
  RunHandlerBlock(on ? kOnControlSkipIn : kOnControlSkipOut);
}

void CMainScript::AllowAutomode(bool allow) {
  m_automodeAllowed = allow;
  // Disallowing also switches the mode off, running its "out" handler if it was on.
  if (!allow) SetAutomode(false, false);
}

void CMainScript::AllowSkip(bool allow) {
  m_skipAllowed = allow;
  if (!allow) {
    SetCommandSkip(false, false);
    SetControlSkip(false, false);
  }
}

void CMainScript::SavePersistent(bool force) { m_globalData->SavePersistent(force); }

// ---------------------------------------------------------------- executing blocks

std::string CMainScript::Evaluate(const std::string& value) {
  std::size_t n = 0;
  while (n < value.size() && value[n] == '$') ++n;
  std::string text = value.substr(n);
  // One Compute pass per leading "$": "$$a" computes the text after the two dollars twice.
  for (std::size_t i = 0; i < n; ++i) text = m_variables->Compute(text);
  return text;
}

bool CMainScript::Execute(const CScriptBlock& in, bool replay) {
  ++m_executed;
  // Replayed blocks are not logged.
  if (m_log.Mode() != CScriptLog::kOff && !replay) LogBlock(in);
  bool evaluate = false;
  for (const auto& [name, value] : in.attributes)
    if (!value.empty() && value[0] == '$') evaluate = true;
  bool print = in.IsTag() && in.name == "print";
  // Without "$" values and not "print", the block runs as it is, without a copy.
  if (!evaluate && !print) {
    if (in.IsTag()) return ExecuteTag(in, replay);
    if (in.IsText()) return ExecuteText(in, replay);
    return false;
  }
  CScriptBlock block = in;
  for (auto& [name, value] : block.attributes)
    if (!value.empty() && value[0] == '$') value = Evaluate(value);
  if (print) {
    // "print" becomes a text block whose text is its "data" attribute.
    block.type = CScriptBlock::TYPE_TEXT;
    block.name = block.Get("data");
    block.attributes.clear();
  }
  if (block.IsTag()) return ExecuteTag(block, replay);
  if (block.IsText()) return ExecuteText(block, replay);
  return false;
}

bool CMainScript::ExecuteText(const CScriptBlock& block, bool replay) {
  // Text clears the last tag name, so the click glyph picks its "rp" form only when "rp" came just
  // before the wait.
  m_lastExecutedName.clear();
  // Without a message layer the text has nowhere to go: it was logged as an
  // executed block and counts as displayed at once.
  if (!m_services.message) return false;
  std::string rest;
  switch (m_services.message->WriteText(block, replay, rest)) {
    case IMessageOutput::kTooLong:
      LogAt(2, block.line, Local(messages::kBlockTooLong) + "(" + (rest.empty() ? block.name : rest) + ")");
      break;
    case IMessageOutput::kOverflow: {
      LogAt(2, block.line, Local(messages::kLayerOverflow) + "(" + rest + ")");
      m_variables->SetInt("s.overflowed", 1);
      // The pending list runs from its front: a click wait, then "rp", then the text that did not
      // fit.
      m_caret.pending.emplace_back(CScriptBlock::TYPE_TAG, block.line, "@");
      m_caret.pending.emplace_back(CScriptBlock::TYPE_TAG, block.line, "rp");
      m_caret.pending.emplace_back(CScriptBlock::TYPE_TEXT, block.line, rest);
      break;
    }
    default:
      break;
  }
  return false;
}

bool CMainScript::ExecuteTag(const CScriptBlock& block, bool replay) {
  // A tag without a name yields.
  if (block.name.empty()) return true;
  m_lastExecutedName = block.name;
  if (block.name == "@") {
    // "@" starts the scene-in unless skipping, enters the click wait and yields.
    if (!IsSkipping() && m_services.message) m_services.message->StartSceneIn();
    SetState(kClickWait);
    return true;
  }
  int index = CTagTable::IndexOf(block.name);
  // Names not in the tag table are tried as macros.
  if (index < 0) return CallMacro(block);
  const TagHandler* handler = m_tags.Handler(index);
  // An index without a handler does nothing and does not yield.
  return handler ? (*handler)(*this, block, replay) : false;
}

bool CMainScript::CallMacro(const CScriptBlock& block) {
  // Iterates over a copy of the macro file list; the first file with a label named after the tag
  // is called.
  const std::vector<std::string> files = m_macroFiles;
  for (const std::string& file : files) {
    if (Call(file, block.name)) continue;
    CKelVariables* scope = m_variables->GetScope();
    // The tag's attributes become string variables in the scope Call pushed; returning false lets
    // the macro's blocks run at once.
    if (scope)
      for (const auto& [name, value] : block.attributes) scope->SetString(name, value);
    return false;
  }
  // No file had the label: logged at level 1.
  LogAt(1, block.line, "[" + block.name + "] " + Local(messages::kUnknownTag));
  return false;
}

// ---------------------------------------------------------------- the frame step

void CMainScript::Step(std::uint32_t now) {
  m_frameTime = now;
  // Latches reset here, so each non-penetrating event may run once in this frame.
  m_eventLatch = {};
  std::vector<std::function<void()>> deferred;
  // Swapped out first, so actions added while these run wait for the next frame.
  deferred.swap(m_deferred);
  for (auto& action : deferred) action();
  if (m_services.sound) m_services.sound->Advance();
  if (m_log.Mode() == CScriptLog::kBuffered) {
    std::string text = m_log.TakeBuffer();
    if (m_services.debug) m_services.debug->ServeLog(text);
  } else if (m_log.Mode() == CScriptLog::kNetwork && m_services.debug) {
    m_services.debug->ServeEndpoint();
  }
  if (!m_hooks[kHookEnterFrame].empty()) CallHook(kHookEnterFrame, "OnEnterFrame");
  bool returnNow = false;
  m_frameBlocks = 0;
  // The counter is raised before the compare: with a limit of 3 HandleState runs at most 3 times a
  // frame.
  while (HandleState(returnNow) && ++m_frameBlocks < m_frameBlockLimit) {
  }
}

// Returns true to go round again in this frame; returnNow is set when the script ended.
bool CMainScript::HandleState(bool& returnNow) {
  IMessageOutput* message = m_services.message;
  switch (m_caret.state) {
    case kRunning: {
      bool yield;
      // Pending blocks run before the next block of the file.
      if (!m_caret.pending.empty()) {
        CScriptBlock block = std::move(m_caret.pending.front());
        m_caret.pending.pop_front();
        yield = Execute(block, false);
      } else {
        // The cached entry and flags are looked up again when the caret changed file or a reload
        // cleared them.
        if (!m_current || m_currentName != m_caret.file) {
          m_current = Entry(m_caret.file);
          m_currentName = m_caret.file;
          m_currentVisited = m_current ? &m_visited[m_caret.file] : nullptr;
        }
        if (m_current && m_caret.index >= 0 && m_caret.index < int(m_current->blocks.size())) {
          int index = m_caret.index;
          char& seen = (*m_currentVisited)[index];
          // A block seen for the first time stops command skip.
          if (!seen) {
            SetCommandSkip(false, false);
            seen = 1;
          }
          // Advanced before execution, so a jump in the block is not overwritten and a wait
          // resumes at the next block.
          ++m_caret.index;
          ScriptBlockPtr block = m_current->blocks[index];  // keeps the block alive over a reload
          yield = Execute(*block, false);
        } else {
          // Past the last block: return to the caller, or end when there is none.
          if (Return()) {
            SetState(kEnded);
            returnNow = true;
            return false;
          }
          // Goes round again to continue in the caller.
          return true;
        }
      }
      if (m_caret.state == kEnded) {
        returnNow = true;
        return false;
      }
      return !yield;
    }
    case kCancellableWait:
      // The advance role or a skip finishes running transitions, resumes and marks "s.clickskip".
      if (m_keyConfig.IsRolePushed(kRoleAdvance) || IsSkipping()) {
        if (m_services.display) m_services.display->FinishTransitions();
        Resume();
        m_variables->SetInt("s.clickskip", 1);
        return true;
      }
      return false;
    case kHide:
      if (m_keyConfig.IsRolePushed(kRoleHideLeave)) LeaveHide();
      return false;
    case kBacklog:
      if (m_keyConfig.IsRolePushed(kRoleBacklogLeave)) {
        // The leave role wins over scrolling in the same frame.
        LeaveBacklog();
      } else if (m_services.backlog) {
        // Scrolling newer past the newest page leaves the backlog.
        if (m_keyConfig.IsRolePushed(kRoleBacklogForward) && m_services.backlog->Scroll(false))
          LeaveBacklog();
        else if (m_keyConfig.IsRolePushed(kRoleBacklogBack))
          m_services.backlog->Scroll(true);
      }
      return false;
    case kVideo: {
      IVideoHost* video = m_services.video;
      if (!video || !video->IsPlaying()) {
        Resume();
        return true;
      }
      // Skip mode 1 stops on advance or a skip, 2 on the right-click role; other modes let the
      // video play out.
      const bool stop = (m_videoSkipMode == 1 && (m_keyConfig.IsRolePushed(kRoleAdvance) || IsSkipping())) ||
                        (m_videoSkipMode == 2 && m_keyConfig.IsRolePushed(kRoleRclickOpen));
      if (!stop) return false;
      video->Stop();
      Resume();
      m_variables->SetInt("s.clickskip", 1);
      return true;
    }
    case kHttp:
      // Resumes when there is no HTTP service or Poll reports true.
      if (!m_services.http || m_services.http->Poll()) Resume();
      return false;
    case kClickWait:
    case kStopped:
    case kTimedWait:
      return HandleWait();
    case kEnded:
      returnNow = true;
      return false;
    default:
      // 9 and 11 are idle; 10 has no behaviour, and going round again in the
      // same frame would never end the frame.
      (void)message;
      // The frame ends here for every other state.
      return false;
  }
}

// Returns true to go round again in this frame; the numbered steps run in order and most stop at
// the first that acts.
bool CMainScript::HandleWait() {
  const int state = m_caret.state;
  IMessageOutput* message = m_services.message;
  // 1. Automode stop roles.
  if (m_automode && m_keyConfig.IsRolePushed(m_stopByClick ? kRoleAutoOffByClick : kRoleAutoOff)) {
    SetAutomode(false, false);
    return false;
  }
  // 2. Command skip stop role.
  if (m_commandSkip && m_keyConfig.IsRolePushed(kRoleSkipOff)) {
    SetCommandSkip(false, false);
    return false;
  }
  // 3. Control skip follows its held role.
  bool held = m_keyConfig.IsRoleDown(kRoleControlSkip);
  if (m_controlSkip && !held)
    SetControlSkip(false, false);
  else if (!m_controlSkip && held)
    SetControlSkip(true, false);
  // 4. Roles that a timed wait ignores.
  if (state != kTimedWait) {
    if (m_input) {
      for (const auto& [key, handler] : m_keyHandlers)
        if (m_input->IsPushed(key) && !RunHandler(CScriptBlock(handler))) return false;
    }
    if (m_screenDirection != m_previousScreenDirection) {
      m_variables->SetInt("s.status.screendirection", m_screenDirection);
      m_variables->SetInt("s.status.screendirectionprevious", m_previousScreenDirection);
      m_previousScreenDirection = m_screenDirection;
      // The variables are set before the handler runs; after a handler ran the interpreter goes
      // round again this frame.
      if (!RunHandler(m_globalHandlers[kOnDirectionChange])) return true;
    }
    if (HandleRclick()) return true;
    // Hide opens by its role when enabled or by a request, but not inside the right-click script;
    // a request is consumed.
    if (!m_inRclick && ((m_hideEnabled && m_keyConfig.IsRolePushed(kRoleHideEnter)) || m_hideRequest)) {
      m_hideRequest = false;
      EnterHide();
      return false;
    }
    if (!m_inRclick && ((m_backlogEnabled && m_keyConfig.IsRolePushed(kRoleBacklogEnter)) || m_backlogRequest)) {
      m_backlogRequest = false;
      EnterBacklog();
      return false;
    }
    if (m_keyConfig.IsRolePushed(kRoleAutoOn)) {
      SetAutomode(true, false);
      return false;
    }
    if (m_keyConfig.IsRolePushed(kRoleSkipOn)) {
      SetCommandSkip(true, false);
      return false;
    }
    // F5 reloads the scripts only while logging is on.
    if (m_log.Mode() != CScriptLog::kOff && m_input && m_input->IsPushed(kF5)) DebugReload();
  }
  // Without a message layer the display counts as finished.
  bool finished = message ? message->IsDisplayFinished() : true;
  // 5. The click wait proper.
  if (state == kClickWait) {
    if (m_keyConfig.IsRolePushed(kRoleAdvance) || IsSkipping()) {
      if (finished) {
        EndWait();
        return true;
      }
      // The message layer exists here: without one, finished is true and the branch above ends the
      // wait. The first press completes the text, a second one ends the wait.
      message->CompleteDisplay();
      m_variables->SetInt("s.clickskip", 1);
      finished = message->IsDisplayFinished();
    }
    if (finished) {
      if (message && !m_caret.clickInput && !message->IsClickGlyphShown())
        message->ShowClickGlyph(m_lastExecutedName == "rp");
      // Set once per wait: at frame 10000 with "s.automodewait" 1500 the deadline is 11500. Zero
      // means no deadline.
      if (m_automode && m_caret.deadline == 0) m_caret.deadline = m_frameTime + std::uint32_t(m_variables->GetInt("s.automodewait"));
    }
  }
  // 6. Deadline.
  if (m_caret.deadline != 0 && Before(m_caret.deadline, m_frameTime)) {
    bool syncPlaying = false;
    // In automode the deadline also waits for every sync sound to stop.
    if (m_automode && m_services.sound)
      for (const std::string& id : m_syncSounds)
        if (m_services.sound->IsChannelPlaying(id)) syncPlaying = true;
    if (!syncPlaying) {
      EndWait();
      return true;
    }
  }
  // 7. Awaited display or effect.
  if ((m_caret.waitText && finished) ||
      (m_caret.waitEffect && (message ? message->AreEffectsFinished() : true))) {
    m_caret.deadline = 0;
    m_caret.waitText = false;
    m_caret.waitEffect = false;
    m_caret.previousState = kRunning;
    Resume();
    return true;
  }
  return false;
}

bool CMainScript::HandleRclick() {
  if (m_inRclick) {
    // Leaving takes the leave role or a request.
    if (!m_keyConfig.IsRolePushed(kRoleRclickLeave) && !m_rclickRequest) return false;
    m_rclickRequest = false;
    // Calls made within the right-click script are unwound before jumping to its "leave" label.
    while (m_rclickDepth > 0 && !Return()) {
    }
    Jump(m_rclickScript, "leave");
    return true;
  }
  if (!m_rclickEnabled || (!m_keyConfig.IsRolePushed(kRoleRclickOpen) && !m_rclickRequest)) return false;
  m_rclickRequest = false;
  std::string script = m_rclickScript;
  std::string loaded = script;
  // Load may add ".iet"; when the caret is already in the right-click script it is not opened
  // again.
  bool inScript = !Load(loaded) && m_caret.file == loaded;
  if (inScript) return false;
  const bool stackFull = m_callStack.size() >= kMaxCallDepth;  // Call logs that itself
  if (Call(script, "")) {
    // Without a right-click script the wait goes on as if the role had not
    // been pushed: going round again would call it again in the same frame.
    if (stackFull) return false;
    const CScriptBlockArray* blocks = Blocks(m_caret.file);
    // The caret already moved past the waiting block, so index - 1 gives its line.
    const int at = m_caret.index - 1;  // the waiting block
    const int line = blocks && at >= 0 && std::size_t(at) < blocks->size() ? blocks->LineAt(std::size_t(at)) : 0;
    LogAt(1, line, "[call file=\"" + script + "\" label=\"\"] " + Local(messages::kPlaceNotFound));
    return false;
  }
  m_inRclick = true;
  // Calls counted from here on belong to the right-click script.
  m_rclickDepth = 0;
  return true;
}

void CMainScript::EnterHide() {
  // The state changes first, running the hide-in handler; the root stops taking input and the hide
  // layers fade out.
  SetState(kHide);
  if (m_services.display) {
    m_services.display->SetRootEnabled(false);
    m_services.display->FadeLayers(m_hideLayers, false, 1000);
  }
  if (m_services.message) {
    m_services.message->Hide();
    m_services.message->RemoveClickGlyph();
  }
}

void CMainScript::LeaveHide() {
  // Resume runs the hide-out handler and the queued blocks before the layers fade back in.
  Resume();
  if (m_services.display) {
    m_services.display->SetRootEnabled(true);
    m_services.display->FadeLayers(m_hideLayers, true, 1000);
  }
  if (m_services.message) m_services.message->Show();
}

bool CMainScript::EnterBacklog() {
  IBacklogHost* backlog = m_services.backlog;
  // True when there is no backlog or it does not open; the state is then left as it was.
  if (!backlog || backlog->Open(m_backlogLayer)) return true;
  SetState(kBacklog);
  if (m_services.display) {
    m_services.display->SetRootEnabled(false);
    m_services.display->FadeLayers(backlog->HiddenLayers(), false, 1000);
  }
  if (m_services.message) {
    m_services.message->Hide();
    m_services.message->RemoveClickGlyph();
  }
  FadeBacklogDisplay(true);
  return false;
}

void CMainScript::LeaveBacklog() {
  // The backlog closes last, after its layers fade back in.
  Resume();
  IBacklogHost* backlog = m_services.backlog;
  if (m_services.display) {
    m_services.display->SetRootEnabled(true);
    if (backlog) m_services.display->FadeLayers(backlog->HiddenLayers(), true, 1000);
  }
  if (m_services.message) m_services.message->Show();
  FadeBacklogDisplay(false);
  if (backlog) backlog->Close();
}

void CMainScript::FadeBacklogDisplay(bool in) {
  if (!m_services.backlog || !m_services.display) return;
  std::string layer = m_services.backlog->DisplayLayer();
  if (!layer.empty()) m_services.display->FadeLayers({layer}, in, 1000);
}

void CMainScript::Close() {
  // An ended script has already saved.
  if (m_caret.state == kEnded) return;
  // With autosave on, any cancellable wait, hide, backlog, video and the right-click script is
  // left before the autosave slot is written.
  if (m_autosaveMode != 0) {
    switch (m_caret.state) {
      case kCancellableWait:
        if (m_services.display) m_services.display->FinishTransitions();
        Resume();
        break;
      case kHide: LeaveHide(); break;
      case kBacklog: LeaveBacklog(); break;
      case kVideo:
        if (m_services.video) m_services.video->Stop();
        Resume();
        break;
      default: break;
    }
    if (m_inRclick) {
      while (m_rclickDepth > 0 && !Return()) {
      }
      Jump(m_rclickScript, "leave");
    }
    if (m_services.saves) m_services.saves->SaveSlot("autosave.dat", true);
  }
  // Persistent data is saved in every case.
  SavePersistent(true);
}

// ---------------------------------------------------------------- boot

bool CMainScript::Boot(bool keep) {
  CDynamicVariables& dyn = CDynamicVariables::GetInstance();
  std::string boot;
  // With keep the character set stays and no file is loaded; the caret's file is left empty.
  if (!keep) {
    // "BOOT=" with nothing after it names no script: only a missing setting
    // falls back on the default.
    boot = dyn.Has("ini.Boot") ? dyn.GetString("ini.Boot") : "main.iet";
    m_charset = LowerAscii(dyn.GetString("ini.Charset")) == "utf-8" ? CHARSET_UTF8 : CHARSET_SJIS;
    m_variables->SetCharset(m_charset);
    m_log.SetCharset(m_charset);
  }
  if (m_services.message) m_services.message->RemoveClickGlyph();
  AllowAutomode(false);
  AllowSkip(true);
  m_deferred.clear();
  m_macroFiles = {"macro.iet"};
  m_automodeIndicator.clear();
  m_caret.Reset();
  m_caret.file = keep ? std::string() : boot;
  m_callStack.clear();
  while (m_variables->GetScope()) m_variables->PopScope();
  m_afterWait.clear();
  m_rclickRequest = m_hideRequest = m_backlogRequest = false;
  m_rclickScript = "rclick.iet";
  m_inRclick = false;
  m_rclickDepth = 0;
  m_autosaveMode = 0;
  m_log.SetMode(CScriptLog::kOff);
  m_log.SetLevel(3);
  m_stopByClick = m_stopByStop = true;
  m_syncSounds.clear();
  m_messageLayer.clear();
  m_hideEnabled = m_backlogEnabled = false;
  m_hideLayers.clear();
  m_backlogLayer = "backlog";
  m_keyHandlers.clear();
  m_layerEventTags.clear();
  for (CScriptBlock& handler : m_globalHandlers) handler = CScriptBlock();
  if (m_services.sound) m_services.sound->Recreate();
  for (std::string& hook : m_hooks) hook.clear();
  if (m_services.display) m_services.display->Rebuild();
  if (m_services.message) m_services.message->Reset();
  if (m_services.backlog) m_services.backlog->Reset();
  if (!keep) {
    // Global data loads before SetSystemVariables, so volumes default only where system.dat set
    // none.
    m_globalData->LoadFile("saveg.dat");
    m_globalData->LoadFile("system.dat");
    SetSystemVariables();
  }
  m_current = nullptr;
  // True on failure: no boot name or a file that does not load. With keep it is always false.
  if (!keep && (m_caret.file.empty() || Load(m_caret.file))) return true;
  return false;
}

namespace {

// asctime-like build stamp: "Sun Dec 13 15:03:32 2026".
std::string BuildDate() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::string date = __DATE__;  // "Mmm dd yyyy"
  unsigned month = 1;
  for (unsigned i = 0; i < 12; ++i)
    if (date.compare(0, 3, kMonths[i]) == 0) month = i + 1;
  int day = ParseDecimal(date.substr(4, 2));
  int year = ParseDecimal(date.substr(7));
  std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(unsigned(day))};
  // c_encoding counts from Sunday as 0, matching kDays.
  unsigned weekday = std::chrono::weekday(std::chrono::sys_days(ymd)).c_encoding();
  return std::string(kDays[weekday]) + " " + kMonths[month - 1] + " " + std::to_string(day) + " " + __TIME__ + " " +
         std::to_string(year);
}

}  // namespace

void CMainScript::SetSystemVariables() {
  CDynamicVariables& dyn = CDynamicVariables::GetInstance();
  CKelVariables& v = *m_variables;
  v.SetInt("s.opengles2capable", dyn.GetBool("OpenGLES2Capable") ? 1 : 0);
  v.SetString("s.engineversion", "0.1.0.0");
  v.SetInt("s.minimumsupportversion", 1103);
  v.SetInt("s.savedataversion", 1000);
  v.SetString("s.datapath", dyn.GetString("GameDataPath"));
  v.SetString("s.savepath", dyn.GetString("SaveDataPath"));
  v.SetString("s.copyright",
              "Virelle\n"
              "Lua 5.1 Copyright (C) 1994-2012 Lua.org, PUC-Rio.\n"
              "SDL2 Copyright (C) 1997-2023 Sam Lantinga.\n"
              "libpng, zlib, libjpeg (Independent JPEG Group), FreeType, fontconfig,\n"
              "Ogg Vorbis (Xiph.Org Foundation) and FFmpeg are used under their licenses.");
  v.SetInt("s.status.automode", 0);
  v.SetInt("s.status.commandskip", 0);
  v.SetInt("s.status.controlskip", 0);
  v.SetString("s.builddate", BuildDate());
  // Volumes that system.dat does not hold start at full volume.
  for (const char* volume : {"s.bgmvol", "s.sevol", "s.voicevol"})
    if (!v.Find(volume)) v.SetInt(volume, 1000);
  // Matching the two values keeps the direction-change handler from running right after boot.
  m_previousScreenDirection = m_screenDirection;
}

}  // namespace virelle
