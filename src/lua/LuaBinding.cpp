#include "lua/LuaBinding.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <lua.hpp>

#include "lua/LuaMessages.h"

namespace virelle::lua_binding {
namespace {

// Registry slot that carries a value built inside lua_cpcall (which discards its
// results) back out to the caller's stack.
const char kResultKey = 0;

CLuaValue ReadScalar(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return CLuaValue::Boolean(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      return CLuaValue::Number(lua_tonumber(L, index));
    case LUA_TSTRING: {
      // The value is a real string, so lua_tolstring neither converts nor allocates.
      std::size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      return CLuaValue::String(std::string(text, length));
    }
    default:
      return CLuaValue::Other();
  }
}

int PushBody(lua_State* L) {
  const auto* value = static_cast<const CLuaValue*>(lua_touserdata(L, 1));
  PushValue(L, *value);
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

int NoConstructor(lua_State* L) {
  lua_pushlstring(L, lua_messages::kNoConstructor.data(), lua_messages::kNoConstructor.size());
  return lua_error(L);
}

// The C++ half of a method call: copies the arguments, runs the method and pushes
// its result. Owns C++ objects, so it never lets a Lua error out: it returns the
// number of results, or -1 with an error message on top for the caller to raise.
int Invoke(lua_State* L, ILuaMethods* object, int index) noexcept {
  const int top = lua_gettop(L);
  CLuaValue result;
  const char* failure = nullptr;
  try {
    std::vector<CLuaValue> arguments;
    arguments.reserve(static_cast<std::size_t>(top > 1 ? top - 1 : 0));
    for (int i = 2; i <= top; ++i) arguments.push_back(ReadValue(L, i));
    result = object->InvokeMethod(index, arguments);
  } catch (const std::bad_alloc&) {
    failure = "not enough memory";
  } catch (...) {
    failure = "engine error in a CKelLua method";
  }
  lua_settop(L, top);
  if (failure) {
    // A literal C string: PushValueSafely leaves a message on top either way.
    CLuaValue message;
    try {
      message = CLuaValue::String(failure);
    } catch (...) {
    }
    PushValueSafely(L, message);
    return -1;
  }
  if (result.IsNil()) return 0;
  return PushValueSafely(L, result) == 0 ? 1 : -1;
}

// Entry point of every bound method. Holds only plain data, so raising here is safe.
// The first argument must be the engine object itself (upvalue 2): anything else,
// even a userdata given its metatable through the debug library, is refused.
int Trampoline(lua_State* L) {
  ILuaMethods* object = nullptr;
  if (lua_rawequal(L, 1, lua_upvalueindex(2))) std::memcpy(&object, lua_touserdata(L, 1), sizeof object);
  if (!object) {
    lua_pushlstring(L, lua_messages::kBadSelf.data(), lua_messages::kBadSelf.size());
    return lua_error(L);
  }
  const int results = Invoke(L, object, static_cast<int>(lua_tointeger(L, lua_upvalueindex(1))));
  if (results < 0) return lua_error(L);
  return results;
}

}  // namespace

CLuaValue ReadValue(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) return ReadScalar(L, index);
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  CLuaValue table = CLuaValue::Table();
  const int top = lua_gettop(L);
  lua_pushnil(L);
  try {
    // lua_next cannot fail here: the table is not modified while we walk it.
    while (lua_next(L, index) != 0) {
      CLuaValue key = ReadScalar(L, -2);
      CLuaValue value = ReadScalar(L, -1);
      table.Add(std::move(key), std::move(value));
      lua_pop(L, 1);
    }
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  return table;
}

void PushValue(lua_State* L, const CLuaValue& value) {
  luaL_checkstack(L, 3, "building a value");
  switch (value.Type()) {
    case CLuaValue::EType::Boolean:
      lua_pushboolean(L, value.AsBoolean() ? 1 : 0);
      break;
    case CLuaValue::EType::Number:
      lua_pushnumber(L, value.AsNumber());
      break;
    case CLuaValue::EType::String:
      lua_pushlstring(L, value.AsString().data(), value.AsString().size());
      break;
    case CLuaValue::EType::Table: {
      const int count = static_cast<int>(value.Entries().size());
      lua_createtable(L, 0, count);
      for (const CLuaEntry& entry : value.Entries()) {
        if (entry.key.IsNil() || entry.value.IsNil()) continue;
        PushValue(L, entry.key);
        PushValue(L, entry.value);
        lua_rawset(L, -3);
      }
      break;
    }
    default:
      lua_pushnil(L);
      break;
  }
}

int PushValueSafely(lua_State* L, const CLuaValue& value) {
  switch (value.Type()) {
    case CLuaValue::EType::Boolean:
      lua_pushboolean(L, value.AsBoolean() ? 1 : 0);
      return 0;
    case CLuaValue::EType::Number:
      lua_pushnumber(L, value.AsNumber());
      return 0;
    case CLuaValue::EType::String:
    case CLuaValue::EType::Table:
      break;
    default:
      lua_pushnil(L);
      return 0;
  }
  const int status = lua_cpcall(L, PushBody, const_cast<CLuaValue*>(&value));
  if (status != 0) return status;
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Overwriting a present key neither allocates nor raises.
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

std::string PopErrorText(lua_State* L) {
  std::string text;
  switch (lua_type(L, -1)) {
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* message = lua_tolstring(L, -1, &length);
      text.assign(message, length);
      break;
    }
    case LUA_TNUMBER: {
      // Formatted here: lua_tostring would convert in place and may allocate.
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, lua_tonumber(L, -1));
      text = buffer;
      break;
    }
    default:
      text = "(error object is a ";
      text += lua_typename(L, lua_type(L, -1));
      text += " value)";
      break;
  }
  lua_pop(L, 1);
  return text;
}

void RegisterClass(lua_State* L, const char* className, const char* const* methodNames, int methodCount,
                   const void* objectKey, ILuaMethods* object) {
  luaL_checkstack(L, 8, "registering a class");
  void* userdata = lua_newuserdata(L, sizeof object);  // the one instance
  std::memcpy(userdata, &object, sizeof object);
  luaL_newmetatable(L, className);                     // its metatable
  lua_createtable(L, 0, methodCount);                  // the class table: the methods
  for (int i = 0; i < methodCount; ++i) {
    lua_pushinteger(L, i);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, Trampoline, 2);
    lua_setfield(L, -2, methodNames[i]);
  }
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, NoConstructor);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setglobal(L, className);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(objectKey));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void DetachObject(lua_State* L, const void* objectKey) {
  lua_pushlightuserdata(L, const_cast<void*>(objectKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (void* userdata = lua_touserdata(L, -1)) {
    ILuaMethods* none = nullptr;
    std::memcpy(userdata, &none, sizeof none);
  }
  lua_pop(L, 1);
}

void PushObject(lua_State* L, const void* objectKey) {
  lua_pushlightuserdata(L, const_cast<void*>(objectKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
}

}  // namespace virelle::lua_binding
