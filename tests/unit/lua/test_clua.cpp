/*
 * Checks CLua as a Lua host: chunks run with the standard libraries open and share globals from
 * one RunChunk call to the next, and a failed chunk makes RunChunk return true with Lua's own
 * message in GetErrorText. The CLimits given to the constructor bound stack depth, memory and run
 * time. Each breach ends the chunk as an ordinary error, after which the same state still runs new
 * chunks.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/CLua.h"
#include "lua/LuaMessages.h"

namespace virelle {
namespace {

TEST(CLua, RunsChunksWithEveryStandardLibrary) {
  CLua lua;
  // RunChunk returns false when the chunk ran, so the streamed error text is printed only on
  // failure.
  EXPECT_FALSE(lua.RunChunk(
      "assert(io and os and debug and package and string and math and table and coroutine)\n"
      "assert(type(io.open) == 'function' and type(os.time) == 'function')\n"
      "assert(type(require) == 'function' and type(loadstring) == 'function')\n"
      "x = string.format('%d', 41 + 1)"))
      << lua.GetErrorText();
  // Globals persist from one chunk to the next.
  EXPECT_FALSE(lua.RunChunk("assert(x == '42', x)")) << lua.GetErrorText();
}

TEST(CLua, ErrorTextIsLuasMessage) {
  struct Case {
    const char* chunk;
    const char* text;
  } cases[] = {
      {"x = 1\ny = = 2", "[string \"x = 1...\"]:2: unexpected symbol near '='"},
      {"error('plain', 0)", "plain"},
      {"local t = nil\nreturn t.field", "[string \"local t = nil...\"]:2: attempt to index local 't' (a nil value)"},
      {"error(12, 0)", "12"},
      {"error({})", "(error object is a table value)"},
      {"error()", "(error object is a nil value)"},
  };
  CLua lua;
  // One state serves every case, so each exact match also shows that a new failure replaces the
  // previous text rather than adding to it.
  for (const Case& c : cases) {
    EXPECT_TRUE(lua.RunChunk(c.chunk)) << c.chunk;
    EXPECT_EQ(lua.GetErrorText(), c.text) << c.chunk;
  }
  // A failed chunk leaves the state usable.
  EXPECT_FALSE(lua.RunChunk("return 1"));
}

// Each case ends as an ordinary error; the state stays usable and the next call
// gets a fresh run-time budget.
void ExpectEndsWith(CLua& lua, const char* chunk, std::string_view text) {
  ASSERT_TRUE(lua.RunChunk(chunk)) << chunk;
  EXPECT_NE(lua.GetErrorText().find(text), std::string::npos) << chunk << " gave " << lua.GetErrorText();
  // The follow-up first collects the garbage the failed chunk left, then sums 1 to 10,000, which
  // must finish within the memory and time limits again.
  EXPECT_FALSE(lua.RunChunk("collectgarbage() local n = 0 for i = 1, 1e4 do n = n + i end")) << lua.GetErrorText();
}

TEST(CLua, StackOverflowAndMemoryExhaustionAreErrors) {
  CLua::CLimits limits;
  // 16 << 20 is 16 MiB; the loop below asks for up to 1e9 strings of about 100,000 bytes each, so
  // it must hit the limit long before it ends.
  limits.memoryBytes = std::size_t{16} << 20;
  CLua lua(limits);
  ExpectEndsWith(lua, "local function f() return 1 + f() end f()", "stack overflow");
  ExpectEndsWith(lua, "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1e5) .. i end",
                 lua_messages::kNotEnoughMemory);
}

TEST(CLua, RunawayScriptsAreStopped) {
  CLua::CLimits limits;
  limits.runTime = std::chrono::milliseconds(200);
  CLua lua(limits);
  ExpectEndsWith(lua, "while true do end", lua_messages::kRunaway);
  // Catching the watchdog's error does not keep a loop alive.
  ExpectEndsWith(lua, "while true do pcall(function() while true do end end) end", lua_messages::kRunaway);
  // A loop running inside a coroutine is stopped as well.
  ExpectEndsWith(lua, "local co = coroutine.wrap(function() while true do end end) co()", lua_messages::kRunaway);
}

}  // namespace
}  // namespace virelle
