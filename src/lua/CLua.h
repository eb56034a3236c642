#pragma once
// A Lua 5.1 state with every standard library open, and the protected entry points
// the engine uses to run chunks and call global functions. Every Lua error stops at
// these entry points and becomes the error text; nothing raises into C++.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lua/CLuaValue.h"

struct lua_State;

namespace virelle {

struct CLuaRuntime;

class CLua {
 public:
  // Guards against a game script taking the engine down: allocations past the
  // memory budget fail as Lua memory errors, and a call into Lua that has not
  // returned after the run time raises an error from inside the script.
  struct CLimits {
    std::size_t memoryBytes = std::size_t{512} << 20;
    std::chrono::milliseconds runTime{10000};
  };

  CLua();
  explicit CLua(CLimits limits);
  virtual ~CLua();
  CLua(const CLua&) = delete;
  CLua& operator=(const CLua&) = delete;

  // Loads `text` as a chunk and runs it with no arguments. True on failure, with the
  // error text set to Lua's message.
  bool RunChunk(std::string_view text);

  const std::string& GetErrorText() const { return m_errorText; }
  void SetErrorText(std::string text) { m_errorText = std::move(text); }

 protected:
  // Calls the global function `name`, first with the object registered under
  // `objectKey` (when not null), then with `arguments`. Results are dropped. True
  // on failure, with the error text set.
  bool CallGlobal(std::string_view name, const void* objectKey, const std::vector<CLuaValue>& arguments);

  // Runs `body` under lua_cpcall with `context` as its light userdata argument.
  // `body` may raise Lua errors but must own no C++ objects. True on failure.
  bool RunProtected(int (*body)(lua_State*), void* context);

  // The state, or null when it could not be created.
  lua_State* State() const { return m_state.get(); }

  // Closes the state early (derived classes whose objects Lua can reach).
  void Close();

 private:
  struct CStateCloser {
    void operator()(lua_State* L) const;
  };

  std::unique_ptr<CLuaRuntime> m_runtime;  // must outlive the state: it is the allocator's
  std::unique_ptr<lua_State, CStateCloser> m_state;
  std::string m_errorText;
};

}  // namespace virelle
