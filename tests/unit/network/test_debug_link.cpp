// The debugger link through the interpreter: the "debug" tag, the frame step
// of log mode 2, and the last lines of a closing game.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../interpreter/ScriptFixture.h"
#include "ChannelNames.h"
#include "encoding/LocalText.h"
#include "network/CDebugLink.h"

using namespace virelle;
using virelle::test::ScriptFixture;

namespace {

class CLines : public CProcessCommunication {
 public:
  CLines(const std::string& base, std::size_t size) : CProcessCommunication(base, size) {}
  std::string text;
  int messages = 0;

 protected:
  // Each message counts once; its text is collected without the closing zero byte, and an empty
  // message adds no text.
  void OnRequest(std::uint8_t* data, std::uint32_t& length) override {
    ++messages;
    if (length) text.append(reinterpret_cast<const char*>(data), length - 1);  // without the zero byte
    length = 0;
  }
};

class DebugLink : public ScriptFixture {
 protected:
  // Unlike Start(0) alone, this hands the link to the interpreter through its services.
  void StartWithLink() {
    ScriptServices services;
    services.debug = &link;
    Start(0, services);
  }
  // The interpreter goes before the link it was given.
  void TearDown() override {
    // The interpreter holds a pointer to link, so resetting it here destroys it while the link is
    // still alive.
    script.reset();
    ScriptFixture::TearDown();
  }
  // Declared before link so that it is initialized first, since link is constructed with this
  // name.
  const std::string name = test::UniqueChannelName();
  CDebugLink link{{}, name};
};

}  // namespace

TEST_F(DebugLink, ModeTwoWithoutADebuggerRunsNormallyAndLogsNothing) {
  // No debugger is listening on the channel, so mode 2 must run the script to its exit without
  // collecting lines.
  files["main.iet"] = "[debug mode=2]\n[var name=a data=1]\n[nomacro]\n[debugprint data=x]\n[exit]\n";
  StartWithLink();
  Frame();
  Frame();
  EXPECT_EQ(State(), CMainScript::kEnded);
  EXPECT_EQ(Var("a"), "1");
  EXPECT_TRUE(log.empty());
  ASSERT_NE(link.Channel(), nullptr);
  EXPECT_FALSE(link.Channel()->IsValid());
  EXPECT_TRUE(script->ScriptLog().Buffer().empty());  // dropped, not piling up
}

TEST_F(DebugLink, TheDebuggerReceivesEveryLineInOrderUpToTheLastFrame) {
  CLines debugger(name, 1 << 16);
  std::atomic<bool> stop{false};
  // The debugger answers on its own thread, waiting up to 5 each turn, until the test sets stop.
  std::thread answering([&] {
    while (!stop) debugger.Wait(5);
  });
  files["main.iet"] =
      "[debug mode=2 level=3]\n"  // 1
      "[var name=a data=1]\n"     // 2
      "[wait time=10]\n"          // 3
      "[debugprint data=two]\n"   // 4
      "[wait time=10]\n"          // 5
      "[debugprint data=three]\n";
  StartWithLink();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(State(), CMainScript::kEnded);
  script.reset();  // the game closes: the lines of its last frame still go out
  stop = true;
  answering.join();
  EXPECT_EQ(debugger.text,
            "main.iet(2): var data=\"1\" name=\"a\"\n"
            "main.iet(3): wait time=\"10\"\n"
            "main.iet(4): debugprint data=\"two\"\n"
            "main.iet(4): debugprint two\n"
            "main.iet(5): wait time=\"10\"\n"
            "main.iet(6): debugprint data=\"three\"\n"
            "main.iet(6): debugprint three\n");
}

TEST_F(DebugLink, DebugprintWithoutLevelPassesTheLevelFilter) {
  CLines debugger(name, 4096);
  // At level 1 a debugprint without a level is sent, the one with level 2 is held back, and the
  // var tag's own line does not appear.
  files["main.iet"] = "[debug mode=2 level=1]\n[var name=a data=1]\n[debugprint data=seen]\n"
                      "[debugprint level=2 data=hidden]\n[exit]\n";
  StartWithLink();
  Frame();
  Frame();
  // With no answering thread here, a single Poll takes in what was sent.
  debugger.Poll();
  script.reset();
  EXPECT_EQ(debugger.text, "main.iet(3): debugprint seen\n");
}

TEST_F(DebugLink, DebugreloadTagReloadsAChangedScript) {
  files["main.iet"] = "[call file=sub.iet]\n[var name=b data=$a]\n";
  files["sub.iet"] = "[wait time=10]\n[debugreload]\n[var name=a data=old]\n[return]\n";
  Start(0);
  Frame();  // sub.iet is loaded and waits
  files["sub.iet"] = "[wait time=10]\n[debugreload]\n[var name=a data=new]\n[return]\n";
  // The second frame reaches debugreload, which reads sub.iet again, so the changed text sets a to
  // new before the return.
  Frame();
  EXPECT_EQ(Var("b"), "new");
  EXPECT_EQ(reads["sub.iet"], 2);
  ASSERT_FALSE(platform.calls.empty());
  // The reload also shows a platform message whose text starts with LocalText's conversion of that
  // title followed by a colon.
  EXPECT_EQ(platform.calls.back().rfind("message:" + LocalText("デバッグ", 0) + ":", 0), 0u);
}
