// The Lua bridge inside a real interpreter: load-time blocks, calllua, the engine
// object's methods reaching the caret, the variables and the tag dispatch, and the
// frame and click-wait hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/CMainScript.h"
#include "interpreter/ScriptReader.h"
#include "lua/CMainScriptLua.h"
#include "variable/CKelVariables.h"

namespace virelle {
namespace {

class MainScriptLuaTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> files;
  std::vector<std::string> log;
  // The loader returns true for a name it does not hold, which counts as a failed load; otherwise
  // it parses the stored text with the requested charset and returns false.
  CMainScript script{nullptr, [this](const std::string& name, int charset, CScriptBlockArray& blocks) {
                       auto found = files.find(name);
                       if (found == files.end()) return true;
                       blocks = ParseScriptText(found->second, charset);
                       return false;
                     }};
  // Declared after script, so it is built after the interpreter it attaches to and destroyed
  // before it.
  CMainScriptLua bridge{script};

  void SetUp() override {
    // Boot, like Jump, RunChunk and Call in these tests, returns false on success.
    ASSERT_FALSE(script.Boot(true));
    script.ScriptLog().SetMode(CScriptLog::kConsole);
    script.ScriptLog().SetLevel(1);
    // Trailing newlines are stripped so that each entry can be compared with an exact string.
    script.ScriptLog().SetConsole([this](std::string_view line) {
      std::string text(line);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      log.push_back(text);
    });
  }

  // Runs Lua code in the bridge's state; the assertion message is Lua's error.
  void Lua(const std::string& chunk) {
    EXPECT_FALSE(bridge.Lua().RunChunk(chunk)) << bridge.Lua().GetErrorText();
  }
};

TEST_F(MainScriptLuaTest, LuaBlocksRunAtLoadAndCallluaPassesEveryAttribute) {
  files["main.iet"] =
      "[lua]function f(e, t) got = t['function'] .. ',' .. t.x .. ',' .. tostring(e == engine) end[/lua]\n"
      "[lua]\n"
      "x = = 1\n"
      "[/lua]\n"
      "[lua]later = true engine = nil[/lua]\n"
      "[calllua function=\"keep\"]\n"
      "[calllua function=\"f\" x=\"1\"]\n"
      "[calllua function=\"missing\"]\n"
      "[stop]\n";
  Lua("function keep(e) engine = e end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  // The broken block is logged once with its own line; the blocks after it still ran.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "main.iet(4): [Lua] [string \"...\"]:2: unexpected symbol near '='");
  // The third block ran at load and set engine to nil; keep has not run yet because calllua tags
  // only run on a Step.
  Lua("assert(later == true and engine == nil)");
  // Scripts are emptied once run, so reaching a "lua" block later does nothing.
  const CScriptBlockArray* blocks = script.Blocks("main.iet");
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ((*blocks)[0]->Get("script"), "");

  script.Step(100);
  // Step(100) ran keep, which stored the engine object in engine, so inside f the test e == engine
  // gives true and got becomes 'f,1,true'.
  Lua("assert(got == 'f,1,true', got)");
  ASSERT_EQ(log.size(), 2u);
  // Calling the undefined 'missing' is logged with that tag's file and line, and the script still
  // goes on to its stop.
  EXPECT_EQ(log[1], "main.iet(8): [Lua] attempt to call a nil value");
  EXPECT_EQ(script.State(), CMainScript::kStopped);
}

TEST_F(MainScriptLuaTest, TagVarNowAndRandomReachTheInterpreter) {
  files["main.iet"] = "[calllua function=\"go\"]\n[stop]\n";
  // var evaluates '1+2' through the interpreter and returns the string '3', now returns the time
  // passed to Step (here 1000), and the wait tag runs from inside the call.
  Lua("function go(e)\n"
      "  sum = e:var('1+2')\n"
      "  now = e:now()\n"
      "  local r = e:random() assert(r >= 0 and r <= 65535 and r == math.floor(r))\n"
      "  e:tag({'wait', time = 500})\n"
      "  status = e:getScriptStatus()\n"
      "end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  script.Step(1000);
  Lua("assert(sum == '3', sum) assert(now == 1000, now) assert(status == 4, status)");
  EXPECT_EQ(script.State(), CMainScript::kTimedWait);
  // The deadline is the call time plus the wait, 1000 + 500 = 1500, so Step(1400) still waits and
  // Step(1600) passes it.
  EXPECT_EQ(script.Caret().deadline, 1500u);
  // The wait ends on time and the script goes on to its "stop".
  script.Step(1400);
  EXPECT_EQ(script.State(), CMainScript::kTimedWait);
  script.Step(1600);
  EXPECT_EQ(script.State(), CMainScript::kStopped);
  // The streamed log[0] is evaluated only when the expectation fails, that is, only when the log
  // is not empty.
  EXPECT_TRUE(log.empty()) << log[0];
}

TEST_F(MainScriptLuaTest, ScriptStackAndBlocksInsideNestedCalls) {
  files["main.iet"] = "[call file=\"one.iet\"]\n[stop]\n";
  files["one.iet"] = "*start\n[call file=\"two.iet\"]\n[return]\n";
  files["two.iet"] = "[calllua function=\"look\"]\n[return]\n";
  // Stack entries run from s[0], the outermost file, to s[2], the current one, and each index
  // points at the block after the one being run: in one.iet the label is block 0 and the call is
  // block 1, so that file resumes at 2.
  Lua("function look(e)\n"
      "  local s = e:getScriptStack()\n"
      "  assert(s[3] == nil and s[0].file == 'main.iet' and s[0].index == 1, 'outer')\n"
      "  assert(s[1].file == 'one.iet' and s[1].index == 2, 'middle')\n"
      "  assert(s[2].file == 'two.iet' and s[2].index == 1, 'current')\n"
      "  local b = e:getScriptBlock({file = 'one.iet', index = 1})\n"
      "  assert(b.type == 2 and b.command == 'call' and b.parameter.file == 'two.iet' and b.line == 2)\n"
      "  local l = e:getScriptBlock({file = 'one.iet', index = 0})\n"
      "  assert(l.type == 1 and l.command == 'start')\n"
      "  looked = true\n"
      "end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  // With no wait anywhere, a single Step runs both calls, the Lua function, both returns and the
  // stop.
  script.Step(0);
  Lua("assert(looked)");
  EXPECT_TRUE(log.empty()) << log[0];
  EXPECT_EQ(script.State(), CMainScript::kStopped);
  // Both returns popped their frames, so no call remains once the script has stopped.
  EXPECT_TRUE(script.CallStack().empty());
}

// "tag" and "setScriptStack" re-enter the interpreter from inside a call.
TEST_F(MainScriptLuaTest, MethodsMoveTheCaretFromInsideACall) {
  // The second calllua of main.iet would only run if move failed to leave the file, and never
  // would then put an error in the log.
  files["main.iet"] = "[calllua function=\"move\"]\n[calllua function=\"never\"]\n";
  files["other.iet"] = "[calllua function=\"arrived\"]\n[calllua function=\"jumpback\"]\n[stop]\n";
  files["third.iet"] = "[lua]loadedThird = true[/lua]\n[calllua function=\"third\"]\n[stop]\n";
  Lua("function move(e) e:setScriptStack({file = 'other.iet', index = 0}) end\n"
      "function never(e) error('must not run') end\n"
      "function arrived(e) here = e:getScriptStack()[0].file end\n"
      "function jumpback(e) e:tag({'jump', file = 'third'}) end\n"
      "function third(e) thirdFile = e:getScriptStack()[0].file end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  // One Step follows move into other.iet, then jumpback into third.iet, whose lua block runs when
  // that file is loaded, before its calllua.
  script.Step(0);
  EXPECT_TRUE(log.empty()) << log[0];
  Lua("assert(here == 'other.iet' and loadedThird and thirdFile == 'third.iet', tostring(thirdFile))");
  EXPECT_EQ(script.State(), CMainScript::kStopped);

  // A short name is loaded and stored under the name it was found by.
  files["fourth.iet"] = "[calllua function=\"fourth\"]\n[stop]\n";
  Lua("function fourth(e) reachedFourth = e:getScriptStack()[0].file end");
  // move4 is called directly rather than from a tag: it picks the file by its short name, then
  // index 0, and the next Step runs fourth.iet from its first block.
  Lua("function move4(e) e:setScriptStack({file = 'fourth'}) e:setScriptStack({index = 0}) e:setScriptStatus(0) end");
  ASSERT_FALSE(bridge.Lua().Call("move4", {})) << bridge.Lua().GetErrorText();
  script.Step(0);
  Lua("assert(reachedFourth == 'fourth.iet', tostring(reachedFourth))");
}

TEST_F(MainScriptLuaTest, FailingFrameHandlerIsLoggedOnceAndCleared) {
  files["main.iet"] = "[calllua function=\"install\"]\n[stop]\n";
  Lua("frames = 0\n"
      "function install(e) e:setEventHandler({onEnterFrame = 'tick', onClickWaitIn = 'wait_in',"
      " onClickWaitOut = 'wait_out'}) end\n"
      "function tick(e) frames = frames + 1 if frames == 3 then error('clock broke', 0) end end\n"
      "function wait_in(e) waits = (waits or 0) + 1 end\n"
      "function wait_out(e) error('out broke', 0) end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  // Six Steps at 0, 16, ..., 80 ms; the third call to tick raises an error, after which the hook
  // is cleared, so frames stays at 3.
  for (std::uint32_t frame = 0; frame < 6; ++frame) script.Step(frame * 16);
  Lua("assert(frames == 3, frames)");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "[Lua] OnEnterFrame -> tick(): clock broke");
  EXPECT_EQ(script.HookName(CMainScript::kHookEnterFrame), "");

  // Each SetState(kClickWait) and Resume pair runs the wait-in and wait-out handlers; wait_in
  // counts to 2, while wait_out fails on its first call, is cleared and logs only one line.
  script.SetState(CMainScript::kClickWait);
  script.Resume();
  script.SetState(CMainScript::kClickWait);
  script.Resume();
  Lua("assert(waits == 2, waits)");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "[Lua] OnClickWaitOut -> wait_out(): out broke");
  EXPECT_EQ(script.HookName(CMainScript::kHookClickWaitIn), "wait_in");
  EXPECT_EQ(script.HookName(CMainScript::kHookClickWaitOut), "");
}

// A function that calls itself through the interpreter meets Lua's nesting limit:
// every level logs the error and returns, and the script goes on.
TEST_F(MainScriptLuaTest, EndlessReentranceThroughTheInterpreterEnds) {
  files["main.iet"] = "[calllua function=\"again\"]\n[stop]\n";
  // again re-enters the interpreter through a calllua tag, so each level nests one more Lua call
  // until the nesting limit ends it.
  Lua("depth = 0 function again(e) depth = depth + 1 e:tag({'calllua', ['function'] = 'again'}) end");
  ASSERT_FALSE(script.Jump("main.iet", ""));
  script.Step(0);
  EXPECT_EQ(script.State(), CMainScript::kStopped);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("stack overflow"), std::string::npos) << log[0];
  // The bounds only check that real nesting took place and then ended, not where the limit lies.
  Lua("assert(depth > 10 and depth < 1000, depth)");
}

TEST_F(MainScriptLuaTest, DebugWritesToTheScriptLogAtLevelZero) {
  Lua("function say(e) e:debug('hello') end");
  // Call runs the global function directly, with no interpreter step around it.
  ASSERT_FALSE(bridge.Lua().Call("say", {}));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Lua: hello");
}

// The clock scene: a frame handler that keeps a variable up to date, and a
// calllua helper that formats a value through the variable store.
TEST_F(MainScriptLuaTest, ClockSceneRunsItsFrameHandlerAndHelper) {
  std::ifstream in(std::string(VIRELLE_SOURCE_DIR) + "/tests/unit/lua/scenes/clock.iet", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  files["clock.iet"] = text.str();
  ASSERT_FALSE(script.Jump("clock.iet", ""));
  script.Step(0);
  EXPECT_EQ(script.Variables().Compute("padded"), "0042");
  EXPECT_EQ(script.State(), CMainScript::kTimedWait);
  script.Step(1000);
  EXPECT_EQ(script.Variables().Compute("clock"), "00:00:01");
  // 3,723,000 ms is 1 h 2 min 3 s, hence '01:02:03'.
  script.Step(3723000);
  EXPECT_EQ(script.Variables().Compute("clock"), "01:02:03");
  EXPECT_EQ(script.State(), CMainScript::kStopped);
  EXPECT_TRUE(log.empty()) << log[0];
}

TEST(MainScriptLuaLifetime, DestroyingTheBridgeDetachesIt) {
  CMainScript script(nullptr, nullptr);
  {
    CMainScriptLua bridge(script);
    // The bridge puts itself into the interpreter's services when built and clears that entry when
    // destroyed.
    EXPECT_EQ(script.Services().lua, &bridge);
  }
  EXPECT_EQ(script.Services().lua, nullptr);
  // "calllua" has no handler any more and does nothing.
  EXPECT_FALSE(script.Execute(CScriptBlock(CScriptBlock::TYPE_TAG, 1, "calllua", {{"function", "f"}}), false));
}

}  // namespace
}  // namespace virelle
