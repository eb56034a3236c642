#pragma once
// The engine object Lua code talks to: registered as the class "CKelLua", one
// instance per interpreter, passed to every Lua function the engine calls.
#include <string>
#include <string_view>
#include <vector>

#include "lua/CLua.h"
#include "lua/IKelLuaHost.h"
#include "lua/LuaBinding.h"

namespace virelle {

class CKelLua : public CLua, private ILuaMethods {
 public:
  explicit CKelLua(IKelLuaHost& host);
  CKelLua(IKelLuaHost& host, CLimits limits);
  ~CKelLua() override;

  // Calls the global function `functionName` with the engine object and, when
  // `arguments` is not empty, a table of them (text keys, text values). True on
  // failure, with the error text set.
  bool Call(std::string_view functionName, const LuaAttributes& arguments);

  // The "calllua" tag at `line` of `file`: calls the function named by "function"
  // with every attribute; on failure logs "file(line): [Lua] error" at level 1.
  // True on failure.
  bool CallTag(const std::string& file, int line, const LuaAttributes& attributes);

 private:
  CLuaValue InvokeMethod(int index, const std::vector<CLuaValue>& arguments) override;
  CLuaValue ArgumentError(std::string_view message, CLuaValue result = {});
  CLuaValue Tag(const CLuaValue& argument);
  CLuaValue GetScriptStack();
  CLuaValue SetScriptStack(const CLuaValue& argument);
  CLuaValue GetScriptBlock(const CLuaValue& argument);
  CLuaValue SetEventHandler(const CLuaValue& argument);
  CLuaValue KeyQuery(ELuaKeyQuery query, std::string_view message, const CLuaValue& argument);

  IKelLuaHost& m_host;
};

}  // namespace virelle
