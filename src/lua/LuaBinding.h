#pragma once
// Our own small binding on the Lua 5.1 C API: copying values between Lua and
// CLuaValue, a class of methods on one engine-owned object, and the rules that keep
// Lua's longjmp-based errors away from C++ frames.
//
// Debian's Lua is compiled as C, so a Lua error unwinds with longjmp and skips C++
// destructors. Every function below that may raise a Lua error is marked so, and is
// only called from frames that own no C++ objects (plain lua_CFunctions, or bodies
// run through lua_cpcall). Engine code goes through the non-raising functions.
#include <string>
#include <string_view>
#include <vector>

#include "lua/CLuaValue.h"

struct lua_State;

namespace virelle {

// The methods of a bound class. InvokeMethod runs as plain C++: it may use any
// C++ object and re-enter Lua through CLua, but never calls the Lua API itself.
class ILuaMethods {
 public:
  virtual ~ILuaMethods() = default;
  // `index` is the method's position in the registered name list; `arguments` are
  // the call's arguments after the object itself.
  virtual CLuaValue InvokeMethod(int index, const std::vector<CLuaValue>& arguments) = 0;
};

namespace lua_binding {

// Copies the value at `index` without raising a Lua error and without touching
// metamethods. Tables are read one level deep (nested tables become Other). May
// throw std::bad_alloc (a C++ exception, never a Lua error).
CLuaValue ReadValue(lua_State* L, int index);

// Pushes `value`. RAISES (memory errors): protected regions only.
void PushValue(lua_State* L, const CLuaValue& value);

// Pushes `value` without raising: 0 on success with the value on top, otherwise a
// Lua status with the error message on top.
int PushValueSafely(lua_State* L, const CLuaValue& value);

// The error message on top of the stack as a text, without raising; pops it.
std::string PopErrorText(lua_State* L);

// Registers a class named `className` whose single instance is a userdata pointing
// at `object`, stored in the registry under `objectKey`. The class table is set as
// a global of that name; calling it raises an error, so Lua cannot construct
// instances. Each method of `methodNames` dispatches to object->InvokeMethod with
// its position. RAISES: protected regions only.
void RegisterClass(lua_State* L, const char* className, const char* const* methodNames, int methodCount,
                   const void* objectKey, ILuaMethods* object);

// Makes the registered object unreachable: later method calls raise an error
// instead of reaching a destroyed C++ object. Does not raise.
void DetachObject(lua_State* L, const void* objectKey);

// Pushes the registered object (nil when there is none). Does not raise; needs one
// free stack slot.
void PushObject(lua_State* L, const void* objectKey);

}  // namespace lua_binding
}  // namespace virelle
