#pragma once
// Connects the Lua bridge to an interpreter: it is the engine object's host (the
// methods Lua calls reach the interpreter, its variables and the input state), the
// interpreter's Lua service (load-time "lua" blocks and the frame and click-wait
// hooks), and the handler of the "lua" and "calllua" tags.
//
// Create it right after the CMainScript and destroy it before: it registers itself
// in the script's services and tag table, and takes both out again when destroyed.
#include <string>

#include "interpreter/CMainScript.h"
#include "interpreter/IScriptServices.h"
#include "lua/CKelLua.h"
#include "lua/IKelLuaHost.h"

namespace virelle {

class CMainScriptLua final : public IKelLuaHost, public ILuaHost {
 public:
  explicit CMainScriptLua(CMainScript& script);
  CMainScriptLua(CMainScript& script, CLua::CLimits limits);
  ~CMainScriptLua() override;
  CMainScriptLua(const CMainScriptLua&) = delete;
  CMainScriptLua& operator=(const CMainScriptLua&) = delete;

  CKelLua& Lua() { return m_lua; }

  // ILuaHost
  bool RunChunk(const std::string& script, std::string& error) override;
  bool CallFunction(const std::string& name, std::string& error) override;

  // IKelLuaHost
  int Charset() const override;
  void Log(int level, const std::string& text) override;
  std::uint32_t Now() override;
  std::int32_t Random() override;
  void ExecuteTag(const std::string& name, const LuaAttributes& attributes) override;
  std::string Compute(const std::string& expression) override;
  std::int32_t GetScriptStatus() override;
  void SetScriptStatus(std::int32_t status) override;
  std::vector<CLuaScriptPosition> GetScriptStack() override;
  void SetScriptFile(const std::string& file) override;
  void SetScriptIndex(std::int32_t index) override;
  bool GetScriptBlock(const std::string& file, std::int32_t index, CLuaBlockInfo& info) override;
  std::string GetLuaHandler(ELuaHandler handler) override;
  void SetLuaHandler(ELuaHandler handler, const std::string& function) override;
  bool KeyQuery(ELuaKeyQuery query, std::int32_t code) override;
  void GetMousePoint(std::int32_t& x, std::int32_t& y) override;

 private:
  std::string& HookName(ELuaHandler handler);

  CMainScript& m_script;
  CKelLua m_lua;
};

}  // namespace virelle
