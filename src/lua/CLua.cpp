#include "lua/CLua.h"

#include <cstdlib>

#include <lua.hpp>

#include "lua/LuaBinding.h"
#include "lua/LuaMessages.h"

namespace virelle {

// Memory accounting and the run-time watchdog, reached from Lua through the
// allocator's user pointer.
struct CLuaRuntime {
  using Clock = std::chrono::steady_clock;

  CLua::CLimits limits;
  std::size_t used = 0;
  int depth = 0;  // nesting of protected entries
  Clock::time_point deadline{};
  bool tightened = false;  // the hook runs on every instruction once the time is up
};

namespace {

// Instructions between two looks at the clock.
constexpr int kHookInterval = 10000;

void* Allocate(void* ud, void* block, std::size_t oldSize, std::size_t newSize) {
  auto* runtime = static_cast<CLuaRuntime*>(ud);
  if (newSize == 0) {
    std::free(block);
    runtime->used -= oldSize;
    return nullptr;
  }
  // Shrinking must never fail; growing past the budget is a Lua memory error.
  if (newSize > oldSize && newSize - oldSize > runtime->limits.memoryBytes - runtime->used) return nullptr;
  void* moved = std::realloc(block, newSize);
  if (!moved) return nullptr;
  runtime->used = runtime->used - oldSize + newSize;
  return moved;
}

void Watchdog(lua_State* L, lua_Debug*) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  auto* runtime = static_cast<CLuaRuntime*>(ud);
  if (runtime->depth == 0 || CLuaRuntime::Clock::now() < runtime->deadline) return;
  // From now on every instruction checks, so a script that keeps catching the
  // error with pcall still meets it at its first instruction outside the pcall.
  if (!runtime->tightened) {
    runtime->tightened = true;
    lua_sethook(L, Watchdog, LUA_MASKCOUNT, 1);
  }
  lua_pushlstring(L, lua_messages::kRunaway.data(), lua_messages::kRunaway.size());
  lua_error(L);
}

int OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  return 0;
}

struct CChunk {
  std::string_view text;
  const char* name;
};

int RunChunkBody(lua_State* L) {
  const auto* chunk = static_cast<const CChunk*>(lua_touserdata(L, 1));
  if (luaL_loadbuffer(L, chunk->text.data(), chunk->text.size(), chunk->name) != 0) return lua_error(L);
  lua_call(L, 0, 0);
  return 0;
}

struct CCallRequest {
  std::string_view name;
  const void* objectKey;
  const std::vector<CLuaValue>* arguments;
};

int CallBody(lua_State* L) {
  const auto* request = static_cast<const CCallRequest*>(lua_touserdata(L, 1));
  const int count = static_cast<int>(request->arguments->size()) + 1;
  luaL_checkstack(L, count + 2, "too many arguments");
  lua_pushlstring(L, request->name.data(), request->name.size());
  lua_gettable(L, LUA_GLOBALSINDEX);
  int pushed = 0;
  if (request->objectKey) {
    lua_binding::PushObject(L, request->objectKey);
    ++pushed;
  }
  for (const CLuaValue& argument : *request->arguments) {
    lua_binding::PushValue(L, argument);
    ++pushed;
  }
  lua_call(L, pushed, 0);
  return 0;
}

}  // namespace

void CLua::CStateCloser::operator()(lua_State* L) const { lua_close(L); }

CLua::CLua() : CLua(CLimits{}) {}

CLua::CLua(CLimits limits) : m_runtime(std::make_unique<CLuaRuntime>()) {
  m_runtime->limits = limits;
  m_state.reset(lua_newstate(Allocate, m_runtime.get()));
  if (!m_state) {
    m_errorText = std::string(lua_messages::kNoState);
    return;
  }
  lua_sethook(m_state.get(), Watchdog, LUA_MASKCOUNT, kHookInterval);
  if (RunProtected(OpenLibraries, nullptr)) m_state.reset();
}

CLua::~CLua() = default;

void CLua::Close() { m_state.reset(); }

bool CLua::RunProtected(int (*body)(lua_State*), void* context) {
  lua_State* L = m_state.get();
  if (!L) {
    m_errorText = std::string(lua_messages::kNoState);
    return true;
  }
  CLuaRuntime& runtime = *m_runtime;
  if (runtime.depth++ == 0) runtime.deadline = CLuaRuntime::Clock::now() + runtime.limits.runTime;
  const int status = lua_cpcall(L, body, context);
  if (--runtime.depth == 0 && runtime.tightened) {
    runtime.tightened = false;
    lua_sethook(L, Watchdog, LUA_MASKCOUNT, kHookInterval);
  }
  if (status == 0) return false;
  m_errorText = lua_binding::PopErrorText(L);
  return true;
}

bool CLua::RunChunk(std::string_view text) {
  // Named after its own text, as luaL_loadstring does, so messages read
  // [string "first line..."]:line: message.
  // Only the first line shows in messages, so a long chunk's name is cut short.
  const std::string name(text.substr(0, 256));
  CChunk chunk{text, name.c_str()};
  return RunProtected(RunChunkBody, &chunk);
}

bool CLua::CallGlobal(std::string_view name, const void* objectKey, const std::vector<CLuaValue>& arguments) {
  CCallRequest request{name, objectKey, &arguments};
  return RunProtected(CallBody, &request);
}

}  // namespace virelle
