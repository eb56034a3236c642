/*
 * Adapts a CMainScript to the Lua bridge. The constructor registers the "lua" and "calllua" tag
 * handlers and installs this object as the script's Lua service, and the destructor undoes the
 * parts that point back at it. Every host method forwards to the script or to its caret, call
 * stack, variables, hook names or input. Chunk runs and function calls return true, with the error
 * text copied out, when CKelLua reports failure.
 */
#include "lua/CMainScriptLua.h"

#include "input/CInput.h"
#include "variable/CKelVariables.h"
#include "variable/CVarTag.h"

namespace virelle {

// Delegates to the full constructor with default-constructed limits.
CMainScriptLua::CMainScriptLua(CMainScript& script) : CMainScriptLua(script, CLua::CLimits{}) {}

CMainScriptLua::CMainScriptLua(CMainScript& script, CLua::CLimits limits)
    : m_script(script), m_lua(*this, limits) {
  // "lua" blocks run when their file is loaded; reaching one later does nothing.
  script.Tags().Register("lua", [](CMainScript&, const CScriptBlock&, bool) { return false; });
  // Hands CKelLua the caret's current file, the tag's own line and its attributes.
  script.Tags().Register("calllua", [this](CMainScript& s, const CScriptBlock& tag, bool) {
    m_lua.CallTag(s.Caret().file, tag.line, tag.attributes);
    return false;
  });
  script.Services().lua = this;
}

// Only "calllua" is swapped for an empty handler, because its lambda captures this; the "lua"
// handler captures nothing and can stay. The service slot is cleared only while it still points
// here, so a bridge registered later keeps its place.
CMainScriptLua::~CMainScriptLua() {
  m_script.Tags().Register("calllua", TagHandler());
  if (m_script.Services().lua == this) m_script.Services().lua = nullptr;
}

// CKelLua signals failure with true, and only then is `error` overwritten, so on success it keeps
// whatever the caller put there.
bool CMainScriptLua::RunChunk(const std::string& script, std::string& error) {
  if (!m_lua.RunChunk(script)) return false;
  error = m_lua.GetErrorText();
  return true;
}

bool CMainScriptLua::CallFunction(const std::string& name, std::string& error) {
  if (!m_lua.Call(name, {})) return false;
  error = m_lua.GetErrorText();
  return true;
}

int CMainScriptLua::Charset() const { return m_script.Charset(); }

void CMainScriptLua::Log(int level, const std::string& text) { m_script.Log(level, text); }

std::uint32_t CMainScriptLua::Now() { return m_script.Now(); }

std::int32_t CMainScriptLua::Random() { return CVarTag::NextRandom(m_script.Random()); }

void CMainScriptLua::ExecuteTag(const std::string& name, const LuaAttributes& attributes) {
  // Built by the engine, so it has no line of its own.
  m_script.Execute(CScriptBlock(CScriptBlock::TYPE_TAG, 0, name, attributes), false);
}

std::string CMainScriptLua::Compute(const std::string& expression) {
  return m_script.Variables().Compute(expression);
}

std::int32_t CMainScriptLua::GetScriptStatus() { return m_script.Caret().state; }

void CMainScriptLua::SetScriptStatus(std::int32_t status) { m_script.Caret().Set(status); }

std::vector<CLuaScriptPosition> CMainScriptLua::GetScriptStack() {
  std::vector<CLuaScriptPosition> stack;
  for (const CMainScript::CCaret& caret : m_script.CallStack()) stack.push_back({caret.file, caret.index});
  stack.push_back({m_script.Caret().file, m_script.Caret().index});
  return stack;
}

void CMainScriptLua::SetScriptFile(const std::string& file) {
  // Loaded here so that a file not yet in the cache is a real position (and a
  // short name becomes the ".iet" name it was found by); a file that cannot be
  // loaded is still set, and the next step ends it like any missing file.
  std::string name = file;
  m_script.Caret().file = m_script.Load(name) ? file : name;
}

void CMainScriptLua::SetScriptIndex(std::int32_t index) { m_script.Caret().index = index; }

bool CMainScriptLua::GetScriptBlock(const std::string& file, std::int32_t index, CLuaBlockInfo& info) {
  const CScriptBlockArray* blocks = m_script.Blocks(file);
  // A file missing from the cache, a negative index, or an index at or past the block count all
  // return true and leave `info` untouched.
  if (!blocks || index < 0 || index >= static_cast<std::int32_t>(blocks->size())) return true;
  const CScriptBlock& block = *(*blocks)[static_cast<std::size_t>(index)];
  info.type = block.type;
  info.line = block.line;
  info.command = block.name;
  info.parameters = block.attributes;
  return false;
}

// ClickWaitOut leaves the switch and takes the final return, as does any value outside the enum,
// so every input yields a reference. Returning a reference lets SetLuaHandler write straight into
// the script's stored hook name.
std::string& CMainScriptLua::HookName(ELuaHandler handler) {
  switch (handler) {
    case ELuaHandler::EnterFrame:
      return m_script.HookName(CMainScript::kHookEnterFrame);
    case ELuaHandler::ClickWaitIn:
      return m_script.HookName(CMainScript::kHookClickWaitIn);
    case ELuaHandler::ClickWaitOut:
      break;
  }
  return m_script.HookName(CMainScript::kHookClickWaitOut);
}

std::string CMainScriptLua::GetLuaHandler(ELuaHandler handler) { return HookName(handler); }

void CMainScriptLua::SetLuaHandler(ELuaHandler handler, const std::string& function) {
  HookName(handler) = function;
}

bool CMainScriptLua::KeyQuery(ELuaKeyQuery query, std::int32_t code) {
  CInput* input = m_script.Input();
  // Without an input object, every query answers false.
  if (!input) return false;
  switch (query) {
    case ELuaKeyQuery::Repeat:
      return input->IsRepeat(code);
    case ELuaKeyQuery::Down:
      return input->IsDown(code);
    case ELuaKeyQuery::Pushed:
      return input->IsPushed(code);
    case ELuaKeyQuery::Released:
      return input->IsReleased(code);
  }
  return false;
}

void CMainScriptLua::GetMousePoint(std::int32_t& x, std::int32_t& y) {
  CInput* input = m_script.Input();
  // Without input, the cursor reads as a value-initialized Point.
  const CInput::Point point = input ? input->GetLogicalMousePoint() : CInput::Point{};
  x = point.x;
  y = point.y;
}

}  // namespace virelle
