/*
 * Checks system tags and save data through ScriptFixture: host tags recorded by FakePlatform,
 * switch tags, key configuration, debug logging and reload, Lua load errors, and the global and
 * system save files. Without the fixture it checks CScriptLog's level filtering, indenting and
 * buffering and the serialization of CMainScript::CCaret. The save tests read the bytes written
 * under saveDir: a four-byte tag followed by a little-endian version.
 */
#include <fstream>

#include "ScriptFixture.h"
#include "encoding/LocalText.h"
#include "interpreter/CScriptLog.h"
#include "save/CGlobalData.h"
#include "save/CSerializer.h"

using namespace virelle;
using virelle::test::ScriptFixture;

using SystemTags = ScriptFixture;

TEST_F(SystemTags, HostTagsGoThroughThePlatform) {
  // An empty caption is passed on to the platform as it is.
  files["main.iet"] =
      "[caption data=\"\"][caption data=Title]\n"
      "[dialog title=T message=M]\n"
      "[dialog title=Q message=Sure? varname=answer]\n"
      "[openbrowser url=\"http://x.test/a b;rm -rf ~\"]\n";
  Start(0);
  Frame();
  // The URL reaches StartProcess unchanged, as one argument after xdg-open.
  std::vector<std::string> expected = {"caption:", "caption:Title", "message:T:M", "ask:Q:Sure?",
                                       "process|xdg-open|http://x.test/a b;rm -rf ~"};
  EXPECT_EQ(platform.calls, expected);
  EXPECT_EQ(Var("answer"), "0");  // No sets 0 even for a new variable
  EXPECT_NE(script->Variables().Find("answer"), nullptr);
}

TEST_F(SystemTags, SwitchTagsKeepTheirValueOnUnknownInput) {
  // Only known values change a switch: allow=3 keeps autosave at 2, allow=yes keeps automode on
  // and allow=x keeps skip off.
  files["main.iet"] = "[autosave allow=2][autosave allow=3][statusbar][vibrate][direction dir=1]"
                      "[automode allow=1][automode allow=yes][skip allow=0][skip allow=x]\n";
  Start(0);
  Frame();
  EXPECT_EQ(script->AutosaveMode(), 2);
  EXPECT_TRUE(script->AutomodeAllowed());
  EXPECT_FALSE(script->SkipAllowed());
}

TEST_F(SystemTags, KeyconfigRebindsOneRole) {
  // Only the role-less keyconfig is logged; role=5 without keys clears that role.
  files["main.iet"] = "[keyconfig role=0 keys=\"13,32,1\"][keyconfig role=5][keyconfig keys=1]\n@\n[var name=a data=1]\n@\n";
  Start(1);
  Frame();
  for (int key : {13, 32, 1}) EXPECT_TRUE(script->KeyConfig().Keys().at(0).count(key)) << key;
  EXPECT_TRUE(script->KeyConfig().Keys().at(5).empty());
  std::vector<std::string> expected = {"main.iet(1): roleパラメータが必要です。"};
  EXPECT_EQ(log, expected);
  // Space, newly bound to role 0, ends the first click wait, so a is set.
  Press(32);
  EXPECT_EQ(Var("a"), "1");
}

TEST_F(SystemTags, DebugTagsSetTheLogAndPrint) {
  // Level 1 hides the var trace and the level-2 print; after mode=0 nothing reaches the console,
  // the last print included.
  files["main.iet"] = "[debug mode=1 level=1]\n[var name=a data=1]\n[debugprint data=hello]\n"
                      "[debugprint level=2 data=hidden]\n[nomacro]\n[debug mode=0]\n[debugprint data=off]\n";
  Start(0);
  Frame();
  std::vector<std::string> expected = {"main.iet(3): debugprint hello",
                                       "main.iet(5): [nomacro] 未知のタグ、または未定義のマクロです。"};
  EXPECT_EQ(log, expected);
}

// sub.iet is changed after it is loaded; F5 reloads it, and the caret, kept as an index, lands on
// the same block of the new text.
TEST_F(SystemTags, DebugReloadKeepsPositionsAsIndices) {
  files["main.iet"] = "[call file=sub.iet]\n";
  files["sub.iet"] = "@\n[var name=a data=old]\n@\n";
  Start(0);
  Frame();
  files["sub.iet"] = "@\n[var name=a data=new]\n@\n";
  script->ScriptLog().SetMode(1);
  Press(116);  // F5 with logging on
  ASSERT_FALSE(platform.calls.empty());
  // Platform texts are in the game's character set, like every script text.
  const std::string caption = "message:" + LocalText("デバッグ", 0) + ":";
  EXPECT_EQ(platform.calls.back().substr(0, caption.size()), caption);
  Press(1);
  EXPECT_EQ(Var("a"), "new");
}

TEST_F(SystemTags, LuaErrorsAtLoadTimeAreLogged) {
  struct Lua : ILuaHost {
    // Returning true reports failure with error filled in; the logged line carries the file and
    // line of the lua block.
    bool RunChunk(const std::string& script, std::string& error) override {
      error = "bad: " + script;
      return true;
    }
    bool CallFunction(const std::string&, std::string&) override { return false; }
  } lua;
  files["main.iet"] = "[jump file=l.iet]\n";
  files["l.iet"] = "\n[lua]x=1[/lua]\n";
  ScriptServices services;
  services.lua = &lua;
  Start(1, services);
  Frame();
  std::vector<std::string> expected = {"l.iet(2): [Lua] bad: x=1"};
  EXPECT_EQ(log, expected);
  // The failed chunk's script attribute is cleared on the stored block.
  EXPECT_EQ(script->Blocks("l.iet")->at(0)->Get("script"), "");
}

using GlobalData = ScriptFixture;

TEST_F(GlobalData, ClickWaitsWriteAndBootReadsTheGlobalAndSystemFiles) {
  // Reaching the click wait writes saveg.dat and system.dat, holding the g. and s. variables.
  files["main.iet"] = "[var name=g.a data=5][var name=s.b data=7][var name=c data=1]\n@\n";
  Start(0);
  Frame();
  ASSERT_TRUE(std::filesystem::exists(saveDir / "saveg.dat"));
  ASSERT_TRUE(std::filesystem::exists(saveDir / "system.dat"));
  std::ifstream in(saveDir / "saveg.dat", std::ios::binary);
  char header[8] = {};
  in.read(header, 8);
  EXPECT_EQ(std::string(header, 4), "BOWG");
  // Bytes 4 and 5 are the low two bytes of the little-endian version, 1000.
  EXPECT_EQ(std::uint8_t(header[4]) | std::uint8_t(header[5]) << 8, 1000);

  // The second Start reads both files back during boot, before any Frame.
  files["main.iet"] = "@\n";
  Start(0);
  EXPECT_EQ(Var("g.a"), "5");
  EXPECT_EQ(Var("s.b"), "7");
  EXPECT_EQ(Var("s.savedataversion"), "1000");
  EXPECT_EQ(Var("s.minimumsupportversion"), "1103");
  EXPECT_EQ(Var("s.savepath"), saveDir.string());
  // Blocks 0 to 3 of main.iet, the three vars and the wait, were visited in the first run and come
  // back from the saved record.
  EXPECT_EQ(script->VisitedRecord()["main.iet"], (std::set<int>{0, 1, 2, 3}));
}

TEST_F(GlobalData, ForeignShortAndOtherVersionFilesAreIgnored) {
  files["main.iet"] = "@\n";
  Start(0);
  auto write = [&](const std::string& bytes) {
    std::ofstream out(saveDir / "saveg.dat", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  };
  auto versioned = [](std::uint32_t v) {
    std::string s = "BOWG";
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
    return s + std::string(4, '\0');
  };
  struct Case { std::string bytes; bool fails; };
  // A file shorter than the header, versions 999 and 1100, and a wrong tag all fail; versions 1099
  // and 1000 load.
  const Case cases[] = {{"BOWG", true},        {versioned(999), true}, {versioned(1100), true},
                        {"XXXXXXXXXXXX", true}, {versioned(1099), false}, {versioned(1000), false}};
  for (const Case& c : cases) {
    write(c.bytes);
    EXPECT_EQ(script->GlobalData().LoadFile("saveg.dat"), c.fails) << c.bytes.size();
  }
  EXPECT_TRUE(script->GlobalData().LoadFile("missing.dat"));
  write(std::string("\x01\0\0\0\x05\0\0\0", 8));  // no header, zero bytes: version 0
  // LoadFile returns true for this file, and DataVersion reads 0 afterwards.
  EXPECT_TRUE(script->GlobalData().LoadFile("saveg.dat"));
  EXPECT_EQ(script->GlobalData().DataVersion(), 0u);
}

TEST_F(GlobalData, SkippingClickWaitsDoNotWrite) {
  files["main.iet"] = "@\n[var name=g.a data=1]\n@\n[var name=g.a data=2]\n@\n@\n";
  Start(0);
  Frame();
  // The first Frame wrote the file at the first click wait; it is removed so that any later write
  // shows.
  std::filesystem::remove(saveDir / "saveg.dat");
  // Holding key 17 skips through the next waits without writing.
  Frame({17});
  Frame({17});
  EXPECT_FALSE(std::filesystem::exists(saveDir / "saveg.dat"));
  Frame();  // skipping ends inside the wait, which was entered while skipping
  EXPECT_FALSE(std::filesystem::exists(saveDir / "saveg.dat"));
  Press(1);  // the next click wait is entered without skipping
  EXPECT_TRUE(std::filesystem::exists(saveDir / "saveg.dat"));
}

TEST(ScriptLog, IndentsCutsAndFilters) {
  CScriptLog log;
  std::vector<std::string> lines;
  log.SetConsole([&](std::string_view s) { lines.emplace_back(s); });
  log.Write(1, 0, "off");
  log.SetMode(CScriptLog::kConsole);
  log.SetLevel(2);
  // Level 3 is above the set level 2 and is dropped; the indent argument 2 puts four spaces before
  // warn.
  log.Write(3, 0, "trace");
  log.Write(2, 2, "warn");
  log.Write(1, 0, std::string(20000, 'x'));
  log.Format(1, 1, "%s(%d): %s", "f.iet", 7, "msg");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "    warn\n");
  EXPECT_EQ(lines[1].size(), CScriptLog::kLineLimit);  // 10239 bytes and the line feed
  EXPECT_EQ(lines[2], "  f.iet(7): msg\n");
  log.SetMode(CScriptLog::kBuffered);
  log.Write(1, 0, "a");
  log.Write(1, 0, "b");
  // TakeBuffer returns the buffered text and empties the buffer.
  EXPECT_EQ(log.TakeBuffer(), "a\nb\n");
  EXPECT_EQ(log.Buffer(), "");
}

TEST(CaretRecord, WaitingCaretsResumeRunningAndOthersKeepTheirState) {
  struct Case { int state; std::uint32_t deadline; bool waitText; int readState; int readPrevious; };
  // A click wait reads back as still waiting, with running as the previous state. A timed wait,
  // whether it has a deadline or waits for text, resumes as running and keeps kTimedWait as the
  // previous state. Every deadline reads back as 0.
  const Case cases[] = {{CMainScript::kClickWait, 0, false, CMainScript::kClickWait, CMainScript::kRunning},
                        {CMainScript::kTimedWait, 500, false, CMainScript::kRunning, CMainScript::kTimedWait},
                        {CMainScript::kTimedWait, 0, true, CMainScript::kRunning, CMainScript::kTimedWait}};
  for (const Case& c : cases) {
    CMainScript::CCaret caret;
    caret.file = "main.iet";
    caret.index = 7;
    caret.state = c.state;
    caret.deadline = c.deadline;
    caret.waitText = c.waitText;
    caret.clickInput = true;
    caret.pending.emplace_back(CScriptBlock::TYPE_TAG, 3, "rp");
    CSerializer out;
    out.Write(caret, 1);
    auto bytes = out.Finish();
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    CSerializer in;
    in.SetRecord(copy.data(), std::uint32_t(copy.size()));
    CMainScript::CCaret read;
    in.Read(read, 1);
    EXPECT_EQ(read.state, c.readState);
    EXPECT_EQ(read.previousState, c.readPrevious);
    EXPECT_EQ(read.file, "main.iet");
    EXPECT_EQ(read.index, 7);
    EXPECT_EQ(read.deadline, 0u);
    EXPECT_TRUE(read.clickInput);
    ASSERT_EQ(read.pending.size(), 1u);
    EXPECT_EQ(read.pending[0].name, "rp");
  }
}
