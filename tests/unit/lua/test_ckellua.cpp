/*
 * Tests the Lua engine object CKelLua against CFakeLuaHost: how chunks are loaded and functions
 * called, how each method checks its self and its argument types, how values are converted between
 * Lua and the host, and how errors reach GetErrorText or the host log. RunChunk, Call and CallTag
 * return true on failure. Later tests have host callbacks call back into Lua to check reentrance
 * and its depth bound. The last test checks that finalizers running after the object is destroyed
 * do nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "lua/CKelLua.h"
#include "lua/LuaMessages.h"
#include "FakeLuaHost.h"

namespace virelle {
namespace {

using testing_lua::CFakeLuaHost;
namespace msg = lua_messages;

class CKelLuaTest : public ::testing::Test {
 protected:
  CFakeLuaHost host;
  CKelLua lua{host};

  // Runs `body` as a function of the engine object `e`; true on failure.
  bool Run(const std::string& body) {
    // A syntax error in body fails at RunChunk, before any call is made.
    if (lua.RunChunk("function test_body(e)\n" + body + "\nend")) return true;
    return lua.Call("test_body", {});
  }
};

TEST_F(CKelLuaTest, CallPassesTheEngineObjectAndATableOfAttributes) {
  ASSERT_FALSE(lua.RunChunk("function f(...) n = select('#', ...) engine, args = ... end")) << lua.GetErrorText();
  // With no attributes, the call passes only the engine object, so n is 1 and args is nil.
  ASSERT_FALSE(lua.Call("f", {}));
  EXPECT_FALSE(Run("assert(n == 1 and args == nil and getmetatable(engine).__index == CKelLua)"))
      << lua.GetErrorText();

  // With attributes, a second argument arrives as a table holding exactly the given pairs,
  // including the "function" key.
  ASSERT_FALSE(lua.Call("f", {{"function", "f"}, {"x", "1"}}));
  EXPECT_FALSE(Run("assert(n == 2 and args['function'] == 'f' and args.x == '1')\n"
                   "local count = 0 for k, v in pairs(args) do count = count + 1 end\n"
                   "assert(count == 2)"))
      << lua.GetErrorText();
}

TEST_F(CKelLuaTest, CallFailuresSetTheErrorText) {
  EXPECT_TRUE(lua.Call("missing", {}));
  // Calling an undefined global fails, and Lua's own message lands in the error text.
  EXPECT_NE(lua.GetErrorText().find("attempt to call a nil value"), std::string::npos) << lua.GetErrorText();
  ASSERT_FALSE(lua.RunChunk("function boom(e) error('bad thing', 0) end"));
  EXPECT_TRUE(lua.Call("boom", {}));
  // error with level 0 adds no position, so the text is exactly the message.
  EXPECT_EQ(lua.GetErrorText(), "bad thing");
}

TEST_F(CKelLuaTest, LuaCannotMakeOrFakeTheEngineObject) {
  // Calling the class table as a constructor is refused.
  EXPECT_TRUE(lua.RunChunk("local e = CKelLua()"));
  EXPECT_EQ(lua.GetErrorText(), msg::kNoConstructor);
  // Methods check that self is the real engine userdata; a plain table or some other userdata gets
  // kBadSelf.
  EXPECT_TRUE(lua.RunChunk("CKelLua.debug({}, 'x')"));
  EXPECT_EQ(lua.GetErrorText(), msg::kBadSelf);
  EXPECT_TRUE(lua.RunChunk("CKelLua.now(io.stdout)"));
  EXPECT_EQ(lua.GetErrorText(), msg::kBadSelf);
  // Not even a userdata dressed up with the engine object's metatable.
  ASSERT_FALSE(lua.RunChunk("function grab(e) engine = e end"));
  ASSERT_FALSE(lua.Call("grab", {}));
  // A fresh userdata given the engine's metatable through debug.setmetatable still fails the self
  // check, so the check does not rest on the metatable alone.
  EXPECT_TRUE(lua.RunChunk("local u = newproxy(false) debug.setmetatable(u, getmetatable(engine)) u:now()"));
  EXPECT_EQ(lua.GetErrorText(), msg::kBadSelf);
  // The genuine object captured by grab still works afterwards.
  EXPECT_FALSE(lua.RunChunk("assert(type(engine:now()) == 'number')")) << lua.GetErrorText();
  // Every method is registered, in order of need from scripts.
  EXPECT_FALSE(lua.RunChunk(
      "for _, m in ipairs{'debug', 'now', 'random', 'tag', 'var', 'getScriptStatus', 'setScriptStatus',"
      " 'getScriptStack', 'setScriptStack', 'getScriptBlock', 'setEventHandler', 'isPush', 'isDown',"
      " 'isDownEdge', 'isUpEdge', 'isDecide', 'getMousePoint'} do assert(type(CKelLua[m]) == 'function', m) end"))
      << lua.GetErrorText();
}

// Each method given an argument of the wrong type: no Lua error, nothing returned
// (an empty table from getScriptBlock), nothing done, and the method's own text.
TEST_F(CKelLuaTest, WrongArgumentTypesSetTheMethodsErrorText) {
  struct Case {
    const char* call;
    std::string_view text;
    const char* result;  // Lua test of the returned value r
  } cases[] = {
      {"e:debug(12)", msg::kDebugArgument, "r == nil"},
      {"e:tag(12)", msg::kTagArgument, "r == nil"},
      {"e:tag()", msg::kTagArgument, "r == nil"},
      {"e:var({})", msg::kVarArgument, "r == nil"},
      {"e:setScriptStatus('1')", msg::kSetScriptStatusArgument, "r == nil"},
      {"e:setScriptStack('a.iet')", msg::kSetScriptStackArgument, "r == nil"},
      {"e:getScriptBlock('a.iet')", msg::kGetScriptBlockArgument, "type(r) == 'table' and next(r) == nil"},
      {"e:getScriptBlock({file = 'a.iet', index = 5})", msg::kGetScriptBlockMissing, "next(r) == nil"},
      {"e:getScriptBlock({file = 'none.iet', index = 0})", msg::kGetScriptBlockMissing, "next(r) == nil"},
      {"e:getScriptBlock({file = 'a.iet', index = -1})", msg::kGetScriptBlockMissing, "next(r) == nil"},
      {"e:getScriptBlock({file = 'a.iet'})", msg::kGetScriptBlockMissing, "next(r) == nil"},
      {"e:setEventHandler('f')", msg::kSetEventHandlerArgument, "r == nil"},
      {"e:isPush('13')", msg::kIsPushArgument, "r == nil"},
      {"e:isDown(true)", msg::kIsDownArgument, "r == nil"},
      {"e:isDownEdge(nil)", msg::kIsDownEdgeArgument, "r == nil"},
      {"e:isUpEdge({})", msg::kIsUpEdgeArgument, "r == nil"},
      {"e:isDecide(print)", msg::kIsDecideArgument, "r == nil"},
  };
  // Gives a.iet two blocks, so index 5 and index -1 fall outside it, while none.iet does not exist
  // at all.
  host.scripts["a.iet"].resize(2);
  // A single stack entry makes any stray setScriptStack show up in stack[0].
  host.stack = {{"a.iet", 1}};
  for (const Case& c : cases) {
    // The text is cleared before each case, so what is read afterwards comes from that call alone.
    lua.SetErrorText("");
    // No Lua error is raised: the chunk runs on, r is checked in Lua, and Run must return false.
    EXPECT_FALSE(Run(std::string("local r = ") + c.call + "\nlast = r\nassert(" + c.result + ")")) << c.call;
    EXPECT_EQ(lua.GetErrorText(), c.text) << c.call;
  }
  // None of the bad calls reached the host.
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.tags.empty());
  EXPECT_TRUE(host.keyQueries.empty());
  EXPECT_EQ(host.status, 0);
  EXPECT_EQ(host.stack[0].file, "a.iet");
}

TEST_F(CKelLuaTest, ArgumentErrorTextsAreInTheGamesCharacterSet) {
  host.charset = 0;  // Shift_JIS
  // The isDown argument error is built in the host's character set, and the expected bytes are
  // compared as they are.
  ASSERT_FALSE(Run("e:isDown('x')"));
  EXPECT_EQ(lua.GetErrorText(),
            "Lua: isDown\x83\x81\x83\x5C\x83\x83h\x82\xCC\x88\xF8\x90\x94\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\x81\x42");
}

TEST_F(CKelLuaTest, DebugNowRandomAndVar) {
  host.now = 123456;
  host.random = 65535;
  host.results["1+2"] = "3";
  ASSERT_FALSE(Run("e:debug('hello')\n"
                   "assert(e:now() == 123456 and e:random() == 65535)\n"
                   "local v = e:var('1+2') assert(v == '3' and type(v) == 'string')\n"
                   "assert(e:var('unknown') == '')\n"
                   "assert(select('#', e:debug('x')) == 0)"))
      << lua.GetErrorText();
  // Both debug calls log at level 0 with a "Lua: " prefix; var returns strings and gives '' for
  // unknown expressions.
  ASSERT_EQ(host.log.size(), 2u);
  EXPECT_EQ(host.log[0], (std::pair<int, std::string>{0, "Lua: hello"}));
}

TEST_F(CKelLuaTest, TagBuildsNameAndAttributes) {
  ASSERT_FALSE(Run("e:tag('stop')\n"
                   "e:tag({'wait', time = 500})\n"
                   "e:tag({'lyprop', id = 'bg', left = 2.7, top = -1.5, big = 1e20, [2] = 'x', t = {}, f = true})\n"
                   "e:tag({id = 'noname'})"))
      << lua.GetErrorText();
  ASSERT_EQ(host.tags.size(), 4u);
  EXPECT_EQ(host.tags[0].name, "stop");
  // A plain string argument is a tag with no attributes; in table form, [1] supplies the name.
  EXPECT_TRUE(host.tags[0].attributes.empty());
  EXPECT_EQ(host.tags[1].name, "wait");
  EXPECT_EQ(host.tags[1].attributes, (LuaAttributes{{"time", "500"}}));
  EXPECT_EQ(host.tags[2].name, "lyprop");
  // Numbers are cut toward zero (2.7 to 2, -1.5 to -1) and clamped, so 1e20 becomes 2147483647;
  // the numeric key [2], the table t and the boolean f are dropped.
  EXPECT_EQ(host.tags[2].attributes,
            (LuaAttributes{{"id", "bg"}, {"left", "2"}, {"top", "-1"}, {"big", "2147483647"}}));
  // With no [1] entry the tag name is empty, and the attributes are still passed on.
  EXPECT_EQ(host.tags[3].name, "");
  EXPECT_EQ(host.tags[3].attributes, (LuaAttributes{{"id", "noname"}}));
}

TEST_F(CKelLuaTest, ScriptPositionGettersAndSetters) {
  host.status = 4;
  // The last entry is the current position; getScriptStack indexes from 0 in Lua, so s[0] is
  // main.iet and s[2] is inner.iet.
  host.stack = {{"main.iet", 3}, {"sub.iet", 7}, {"inner.iet", 2}};
  // Fields in order: type, line, command and parameters, which getScriptBlock exposes as type,
  // line, command and parameter.
  host.scripts["sub.iet"] = {{1, 2, "start", {}}, {2, 5, "lyc", {{"id", "bg"}, {"file", "bg.png"}}}};
  ASSERT_FALSE(Run("assert(e:getScriptStatus() == 4)\n"
                   "e:setScriptStatus(3.9)\n"
                   "local s = e:getScriptStack()\n"
                   "assert(s[0].file == 'main.iet' and s[0].index == 3)\n"
                   "assert(s[1].file == 'sub.iet' and s[1].index == 7)\n"
                   "assert(s[2].file == 'inner.iet' and s[2].index == 2 and s[3] == nil)\n"
                   "local b = e:getScriptBlock({file = 'sub.iet', index = 1})\n"
                   "assert(b.type == 2 and b.line == 5 and b.command == 'lyc')\n"
                   "assert(b.parameter.id == 'bg' and b.parameter.file == 'bg.png')\n"
                   "e:setScriptStack({index = 9})"))
      << lua.GetErrorText();
  // 3.9 was truncated to 3.
  EXPECT_EQ(host.status, 3);
  // setScriptStack({index = 9}) changed only the index of the last entry and kept its file.
  EXPECT_EQ(host.stack.back().file, "inner.iet");
  EXPECT_EQ(host.stack.back().index, 9);
  ASSERT_FALSE(Run("e:setScriptStack({file = 'other.iet'})"));
  EXPECT_EQ(host.stack.back().file, "other.iet");
  // A table holding only file keeps index 9.
  EXPECT_EQ(host.stack.back().index, 9);
  ASSERT_FALSE(Run("e:setScriptStack({file = 'third.iet', index = -4})"));
  EXPECT_EQ(host.stack.back().file, "third.iet");
  // Negative indices are passed through unchanged.
  EXPECT_EQ(host.stack.back().index, -4);
}

TEST_F(CKelLuaTest, SetEventHandlerSetsTheThreeNames) {
  ASSERT_FALSE(Run("e:setEventHandler({onEnterFrame = 'frame', onClickWait = 'waitin', onClickWaitOut = 'waitout',"
                   " other = 'x', [1] = 'y', onClickWaitIn = 5})"));
  // onEnterFrame, onClickWait and onClickWaitOut fill the three handlers; other and [1] set
  // nothing, and the numeric onClickWaitIn does not replace 'waitin'.
  EXPECT_EQ(host.handlers[ELuaHandler::EnterFrame], "frame");
  EXPECT_EQ(host.handlers[ELuaHandler::ClickWaitIn], "waitin");
  EXPECT_EQ(host.handlers[ELuaHandler::ClickWaitOut], "waitout");
  ASSERT_FALSE(Run("e:setEventHandler({onClickWaitIn = 'in2'})"));
  EXPECT_EQ(host.handlers[ELuaHandler::ClickWaitIn], "in2");
  // Keys left out of the table keep their earlier handler names.
  EXPECT_EQ(host.handlers[ELuaHandler::EnterFrame], "frame");
}

TEST_F(CKelLuaTest, KeyQueriesAndMousePoint) {
  // As the asserts pair them, isPush asks Repeat, isDownEdge and isDecide ask Pushed, isUpEdge
  // asks Released and isDown asks Down.
  host.keys[{ELuaKeyQuery::Repeat, 13}] = true;
  host.keys[{ELuaKeyQuery::Pushed, 1}] = true;
  host.keys[{ELuaKeyQuery::Released, 32}] = true;
  host.keys[{ELuaKeyQuery::Down, 17}] = true;
  host.mouseX = 640;
  host.mouseY = -3;
  ASSERT_FALSE(Run("assert(e:isPush(13) == true and e:isPush(1) == false)\n"
                   "assert(e:isDownEdge(1) and e:isDecide(1) and not e:isDown(1))\n"
                   "assert(e:isUpEdge(32) and e:isDown(17))\n"
                   "assert(e:isDown(256) == false and e:isDown(-1) == false)\n"
                   "local p = e:getMousePoint() assert(p.x == 640 and p.y == -3)"))
      << lua.GetErrorText();
  // Codes outside 0 to 255 never reach the input state.
  for (const auto& [query, code] : host.keyQueries) EXPECT_TRUE(code >= 0 && code <= 255);
}

TEST_F(CKelLuaTest, CallTagPassesEveryAttribute) {
  ASSERT_FALSE(lua.RunChunk("function f(e, t) got = t['function'] .. ',' .. t.x end"));
  // CallTag hands the whole attribute table, "function" key included, to the named function.
  EXPECT_FALSE(lua.CallTag("main.iet", 4, {{"function", "f"}, {"x", "1"}}));
  EXPECT_FALSE(lua.RunChunk("assert(got == 'f,1', got)")) << lua.GetErrorText();
  EXPECT_TRUE(lua.CallTag("main.iet", 9, {{"function", "nothere"}}));
  ASSERT_EQ(host.log.size(), 1u);
  // A failed CallTag logs Lua's message prefixed by the file and the number passed, here
  // main.iet(9).
  EXPECT_EQ(host.log[0].second, "main.iet(9): [Lua] attempt to call a nil value");
}

// "tag" and "setScriptStack" from inside a Lua call that a tag started.
TEST_F(CKelLuaTest, MethodsReenterTheInterpreter) {
  host.stack = {{"main.iet", 0}};
  // A calllua tag runs a Lua call one stack level deeper and pops that level when the call
  // returns.
  host.onTag = [this](const testing_lua::CExecutedTag& tag) {
    if (tag.name == "calllua") {
      host.stack.push_back({"called.iet", 0});
      lua.CallTag("called.iet", 1, tag.attributes);
      host.stack.pop_back();
    }
  };
  ASSERT_FALSE(lua.RunChunk("function outer(e)\n"
                            "  e:tag({'calllua', ['function'] = 'inner', level = 1})\n"
                            "  e:setScriptStack({file = 'after.iet', index = 3})\n"
                            "end\n"
                            "function inner(e, t)\n"
                            "  depth = #e:getScriptStack() + 1\n"
                            "  e:setScriptStack({index = 5})\n"
                            "  e:tag('done')\n"
                            "end"));
  EXPECT_FALSE(lua.Call("outer", {})) << lua.GetErrorText();
  // getScriptStack returns a 0-based table, so with two entries # gives 1 and depth is 1 + 1 = 2.
  EXPECT_FALSE(lua.RunChunk("assert(depth == 2, depth)")) << lua.GetErrorText();
  ASSERT_EQ(host.tags.size(), 2u);
  EXPECT_EQ(host.tags[1].name, "done");
  // inner's index 5 went to the called.iet frame that was later popped, so only outer's after.iet
  // and 3 remain on the main frame.
  EXPECT_EQ(host.stack.back().file, "after.iet");
  EXPECT_EQ(host.stack.back().index, 3);
  EXPECT_TRUE(host.log.empty()) << host.log[0].second;
}

// A function that calls itself through the interpreter ends with a Lua error at a
// bounded depth instead of exhausting the C++ stack.
TEST_F(CKelLuaTest, EndlessReentranceEndsAsAnError) {
  int depth = 0;
  host.onTag = [&](const testing_lua::CExecutedTag& tag) {
    ++depth;
    // Each tag starts another CallTag of again, so the recursion ends only at the bound.
    lua.CallTag("loop.iet", 1, tag.attributes);
  };
  ASSERT_FALSE(lua.RunChunk("function again(e) e:tag({'calllua', ['function'] = 'again'}) end"));
  // The overflow shows up as a logged CallTag failure, and the outer Call still returns false.
  EXPECT_FALSE(lua.Call("again", {}));
  // The test requires only that the limit lies between 10 and 1000 levels.
  EXPECT_GT(depth, 10);
  EXPECT_LT(depth, 1000);
  ASSERT_FALSE(host.log.empty());
  EXPECT_NE(host.log[0].second.find("stack overflow"), std::string::npos) << host.log[0].second;
}

TEST(CKelLuaLifetime, FinalizersAfterTheEngineObjectIsGoneCannotReachIt) {
  CFakeLuaHost host;
  {
    // The object lives only in this block; holder keeps the finalizing proxy alive until the Lua
    // state is torn down along with the object.
    CKelLua lua(host);
    ASSERT_FALSE(lua.RunChunk("function keep(e) engine = e\n"
                              "  local p = newproxy(true)\n"
                              "  getmetatable(p).__gc = function() engine:debug('late') end\n"
                              "  holder = p\n"
                              "end"));
    ASSERT_FALSE(lua.Call("keep", {}));
  }
  // The late debug call logged nothing, so the finalizer never reached the destroyed object or its
  // host.
  EXPECT_TRUE(host.log.empty());
}

}  // namespace
}  // namespace virelle
