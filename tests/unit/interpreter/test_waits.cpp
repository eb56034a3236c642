/*
 * Drives the script interpreter through the fixture's files, Start, Frame and Press helpers to
 * check how each kind of wait ends. Frame advances the clock one step with the given keys held,
 * and Press delivers a single key. State, Var and the script's accessors are read between steps.
 * The tests cover timed and click waits, control and command skip, automode, key and layer
 * handlers, and the right-click, hide and backlog modes, as well as reset and closing. Several
 * tests swap in recording services through ScriptServices to see what the interpreter asks of
 * sound, saves, display and backlog.
 */
#include "ScriptFixture.h"

using namespace virelle;
using virelle::test::FakeSound;
using virelle::test::ScriptFixture;

using Waits = ScriptFixture;

namespace {
// Key codes passed to Press and Frame: the left and right buttons, Shift, Ctrl and the letter A.
constexpr int kLeft = 1, kRight = 2, kShift = 16, kCtrl = 17, kA = 65;
}

TEST_F(Waits, TimedWaitEndsOnTheFirstFrameAfterItsDeadline) {
  files["main.iet"] = "[wait time=96]\n[var name=done data=1]\n@\n";
  Start(0);
  Frame();  // t=1016: deadline 1112
  EXPECT_EQ(State(), CMainScript::kTimedWait);
  // Every frame before the deadline must leave the next block unrun; streaming now into the
  // failure message pinpoints the frame that broke this.
  while (now < 1112) {
    Frame();
    EXPECT_EQ(Var("done"), "") << now;
  }
  EXPECT_EQ(now, 1112u);  // a deadline equal to the frame time has not passed
  Frame();
  EXPECT_EQ(Var("done"), "1");
  EXPECT_EQ(State(), CMainScript::kClickWait);
}

TEST_F(Waits, TimedWaitIgnoresClicksButInputOneAcceptsThem) {
  files["main.iet"] = "[wait time=1000]\n[var name=a data=1]\n[wait time=1000 input=1]\n[var name=b data=1]\n@\n";
  Start(0);
  Frame();
  Press(kLeft);
  Press(kRight);
  EXPECT_EQ(Var("a"), "");
  EXPECT_EQ(State(), CMainScript::kTimedWait);
  // Seventy frames outrun the 1000 ms wait, so the timeout ends it and the earlier clicks do not.
  for (int i = 0; i < 70; ++i) Frame();
  EXPECT_EQ(Var("a"), "1");
  EXPECT_EQ(State(), CMainScript::kClickWait);
  Press(kLeft);
  EXPECT_EQ(Var("b"), "1");
}

TEST_F(Waits, ClickWaitEndsByTheAdvanceRoleOnly) {
  files["main.iet"] = "@\n[var name=a data=1]\n@\n";
  Start(0);
  Frame();
  EXPECT_EQ(State(), CMainScript::kClickWait);
  Frame();
  // Code 99 has no advancing role, so the wait holds; Enter does advance.
  Press(99);
  EXPECT_EQ(Var("a"), "");
  Press(13);  // Enter
  EXPECT_EQ(Var("a"), "1");
  EXPECT_EQ(State(), CMainScript::kClickWait);
}

TEST_F(Waits, ControlSkipPassesClickWaitsButNotTimedOnes) {
  files["main.iet"] = "@\n@\n[wait time=1000 input=2]\n[var name=a data=1]\n[wait time=200]\n[var name=b data=1]\n@\n";
  Start(0);
  Frame();
  // Holding Ctrl turns skip on and, in the same frame, ends the pending click wait.
  Frame({kCtrl});  // control skip on; the first click wait ends at once
  EXPECT_TRUE(script->ControlSkip());
  Frame({kCtrl});
  EXPECT_EQ(Var("a"), "1");  // input 2 does nothing while skipping
  EXPECT_EQ(State(), CMainScript::kTimedWait);
  // Twelve held frames fall short of the 200 ms wait and the thirteenth passes it, so skipping
  // does not shorten a plain timed wait.
  for (int i = 0; i < 12; ++i) Frame({kCtrl});
  EXPECT_EQ(Var("b"), "");  // input 0 waits its full time even while skipping
  Frame({kCtrl});
  EXPECT_EQ(Var("b"), "1");
  Frame();
  // Releasing Ctrl for one frame ends control skip, and the last click wait then holds.
  EXPECT_FALSE(script->ControlSkip());
  EXPECT_EQ(State(), CMainScript::kClickWait);
}

TEST_F(Waits, CommandSkipStopsAtNeverReadBlocks) {
  files["main.iet"] = "@\n@\n@\n[var name=a data=1]\n@\n";
  Start(0);
  // Blocks 0 to 2 of main.iet are the three leading click waits; block 3 (the var) and block 4
  // (the final click wait) count as never read.
  script->SetVisitedRecord({{"main.iet", {0, 1, 2}}});
  Frame();
  Frame({kShift});
  EXPECT_TRUE(script->CommandSkip());
  // Command skip passes the read waits, runs block 3, and stops at the unread block 4, switching
  // itself off there.
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_FALSE(script->CommandSkip());
  EXPECT_EQ(Var("a"), "1");
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // Reaching blocks 3 and 4 adds them to the record, so a later command skip would pass them too.
  EXPECT_EQ(script->VisitedRecord().at("main.iet"), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(Waits, ControlSkipContinuesThroughNeverReadBlocks) {
  files["main.iet"] = "@\n@\n[var name=a data=1]\n@\n[var name=b data=1]\n@\n";
  Start(0);
  Frame();
  // No visited record is set here, yet held Ctrl carries through both click waits and past the
  // unread var blocks.
  for (int i = 0; i < 5; ++i) Frame({kCtrl});
  EXPECT_EQ(Var("b"), "1");
}

TEST_F(Waits, SkipDisallowedKeepsWaiting) {
  files["main.iet"] = "[skip allow=0]\n@\n[var name=a data=1]\n";
  Start(0);
  Frame();
  Frame({kCtrl});
  Frame({kCtrl});
  // With allow=0, Ctrl starts no skip, so the click wait never ends.
  EXPECT_FALSE(script->IsSkipping());
  EXPECT_EQ(Var("a"), "");
}

TEST_F(Waits, AutomodeAdvancesAfterItsDelayAndWaitsForSyncedSounds) {
  FakeSound sound;
  // The automode delay is read from s.automodewait (100 ms here), and syncse names the sound
  // channels whose playback holds back the advance.
  files["main.iet"] = "[var name=s.automodewait data=100][automode allow=1 syncse=\"bgm,voice\"]\n@\n[var name=a data=1]\n@\n";
  ScriptServices services;
  services.sound = &sound;
  Start(0, services);
  Frame();
  Press(kA);  // role 9
  EXPECT_TRUE(script->Automode());
  EXPECT_EQ(Var("s.status.automode"), "1");
  sound.playing = {"voice"};
  // Twelve frames pass the 100 ms delay, yet the advance waits while "voice" still plays.
  for (int i = 0; i < 12; ++i) Frame();
  EXPECT_EQ(Var("a"), "");  // deadline passed, but a synced channel plays
  sound.playing.clear();
  // Once no synced channel is playing, the overdue advance happens on the very next frame.
  Frame();
  EXPECT_EQ(Var("a"), "1");
}

TEST_F(Waits, StopByClickSelectsWhetherAClickStopsAutomodeOrAdvances) {
  // Each setting gets its own script text and a fresh Start.
  for (bool stopByClick : {true, false}) {
    files["main.iet"] = std::string("[automode allow=1 stopbyclick=") + (stopByClick ? "1" : "0") +
                        "]\n@\n[var name=a data=1]\n@\n";
    Start(0);
    Frame();
    Press(kA);
    ASSERT_TRUE(script->Automode());
    Press(kLeft);
    // With stopbyclick=1 the click only ends automode and the wait holds; with 0, automode stays
    // on and the click advances.
    EXPECT_EQ(script->Automode(), !stopByClick);
    EXPECT_EQ(Var("a"), stopByClick ? "" : "1");
  }
}

TEST_F(Waits, StopTagEndsAutomodeAndOnlyHandlersMoveOn) {
  files["main.iet"] = "[automode allow=1][exec command=automode]\n[stop]\n[var name=a data=1]\n";
  Start(0);
  Frame();  // "exec" ends the frame
  EXPECT_TRUE(script->Automode());
  // The stop tag ends automode as it stops, and a click cannot resume from kStopped.
  Frame();
  EXPECT_EQ(State(), CMainScript::kStopped);
  EXPECT_FALSE(script->Automode());
  Press(kLeft);
  EXPECT_EQ(State(), CMainScript::kStopped);
}

TEST_F(Waits, KeyHandlerCallReturnsIntoTheSameClickWait) {
  files["main.iet"] = "@\n[var name=after data=1]\n@\n*h\n[var name=handled data=1]\n[return]\n";
  Start(0);
  // Maps key 70 to a setonkey block whose call=1 makes the jump to *h a call, so [return] comes
  // back into the interrupted wait.
  script->KeyHandlers()[70] = CScriptBlock(CScriptBlock::TYPE_TAG, 0, "setonkey", {{"label", "h"}, {"call", "1"}});
  Frame();
  Press(70);
  EXPECT_EQ(Var("handled"), "1");
  EXPECT_EQ(Var("after"), "");
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // The return pops the handler's frame, leaving the call stack as it was before the key press.
  EXPECT_TRUE(script->CallStack().empty());
  Press(kLeft);
  EXPECT_EQ(Var("after"), "1");
}

TEST_F(Waits, TimedWaitIgnoresHandlersAndRightClick) {
  files["main.iet"] = "[wait time=1000]\n*h\n[var name=handled data=1]\n[return]\n";
  files["rclick.iet"] = "[var name=r data=1]\n[stop]\n";
  Start(0);
  script->KeyHandlers()[70] = CScriptBlock(CScriptBlock::TYPE_TAG, 0, "setonkey", {{"label", "h"}, {"call", "1"}});
  Frame();
  Press(70);
  // Neither the key handler nor the right-click script runs while a timed wait holds.
  Press(kRight);
  EXPECT_EQ(Var("handled"), "");
  EXPECT_EQ(Var("r"), "");
}

TEST_F(Waits, RightClickScriptUnwindsNestedCallsToLeave) {
  files["main.iet"] = "@\n[var name=after data=1]\n@\n";
  // The right-click script counts its openings, enters a nested call and stops, so two calls are
  // outstanding when the right button is pressed again.
  files["rclick.iet"] = "[var name=opened data=\"$opened+1\"]\n[call label=inner]\n*inner\n[stop]\n"
                        "*leave\n[var name=left data=1]\n[return]\n";
  Start(0);
  Frame();
  Press(kRight);
  EXPECT_TRUE(script->InRclickMode());
  EXPECT_EQ(script->RclickDepth(), 1);
  EXPECT_EQ(State(), CMainScript::kStopped);
  EXPECT_EQ(script->Caret().file, "rclick.iet");
  Press(kRight);  // the right button leaves: both calls unwound, then "leave"
  EXPECT_FALSE(script->InRclickMode());
  EXPECT_EQ(Var("left"), "1");
  // opened stays 1 because leaving runs only the leave label, not the script from its top.
  EXPECT_EQ(Var("opened"), "1");
  EXPECT_EQ(script->Caret().file, "main.iet");
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // Both the right-click entry and the inner call are off the stack once leave returns.
  EXPECT_TRUE(script->CallStack().empty());
  EXPECT_EQ(Var("after"), "");
  Press(kLeft);
  EXPECT_EQ(Var("after"), "1");
}

TEST_F(Waits, RightClickDisabledByTag) {
  files["main.iet"] = "[rclick allow=0]\n@\n";
  files["rclick.iet"] = "[var name=opened data=1]\n[stop]\n";
  Start(0);
  Frame();
  Press(kRight);
  // With allow=0 the right button never opens rclick.iet.
  EXPECT_EQ(Var("opened"), "");
  EXPECT_FALSE(script->InRclickMode());
}

TEST_F(Waits, HideModeEntersAndLeavesWithItsRoles) {
  files["main.iet"] = "[hide allow=1 window=\"a,b\"]\n@\n[var name=a data=1]\n@\n";
  Start(0);
  Frame();
  Press(32);  // Space
  EXPECT_EQ(State(), CMainScript::kHide);
  // The layers named in window= are the ones hidden.
  EXPECT_EQ(script->HideLayers(), (std::set<std::string>{"a", "b"}));
  Press(kLeft);  // leaves hide mode without advancing
  EXPECT_EQ(State(), CMainScript::kClickWait);
  EXPECT_EQ(Var("a"), "");
  Press(kLeft);
  EXPECT_EQ(Var("a"), "1");
}

TEST_F(Waits, LayerEventsRunAtOnceInWaitsAndAfterOtherWaits) {
  files["main.iet"] = "@\n*h\n[var name=h data=\"$h+1\"]\n@\n";
  Start(0);
  Frame();
  CScriptBlock handler(CScriptBlock::TYPE_TAG, 0, "setonclick", {{"label", "h"}});
  // The handler jumps to *h without a call, so h's var runs and its click wait becomes the current
  // one.
  script->LayerEvent(0, false, handler);
  script->LayerEvent(0, false, handler);  // latched until the next frame
  Frame();
  // Two events in one frame still run h only once.
  EXPECT_EQ(Var("h"), "1");
  // In hide mode the jump waits on the after-wait list until the mode is left.
  script->HideEnabled() = true;
  Press(32);
  ASSERT_EQ(State(), CMainScript::kHide);
  script->LayerEvent(1, true, handler);
  // While hide mode holds, the jump is queued rather than run.
  EXPECT_EQ(script->AfterWait().size(), 1u);
  Press(kLeft);
  // Leaving hide mode with the click runs the queued jump, so h counts to 2.
  EXPECT_EQ(Var("h"), "2");
}

TEST_F(Waits, ResetRebootsKeepsGlobalsAndResumesAfterTheFade) {
  files["main.iet"] = "[var name=g.count data=\"$g.count+1\"][var name=local data=\"$local+1\"]\n@\n[reset]\n";
  Start(0);
  Frame();
  // The click passes the wait and runs reset, which writes the global save file and starts the
  // reset fade.
  Frame({kLeft});
  EXPECT_EQ(State(), CMainScript::kCancellableWait);
  EXPECT_TRUE(std::filesystem::exists(saveDir / "saveg.dat"));
  Frame();  // the fade is over: the boot script runs again
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // g.count survived the reboot, so the boot script's increment turned 1 into 2 before it reached
  // its click wait again.
  EXPECT_EQ(Var("g.count"), "2");
}

TEST_F(Waits, ClosingWritesGlobalsAndTheAutosaveSlotOnlyWithAMode) {
  // Records each slot the interpreter saves, with "+backlog" appended when the backlog is saved
  // along with it.
  struct Saves : ISaveSlots {
    std::vector<std::string> names;
    void SaveSlot(const std::string& name, bool withBacklog) override {
      names.push_back(name + (withBacklog ? "+backlog" : ""));
    }
  } saves;
  ScriptServices services;
  services.saves = &saves;
  for (int mode : {0, 1}) {
    files["main.iet"] = "[autosave allow=" + std::to_string(mode) + "]\n@\n";
    saves.names.clear();
    Start(0, services);
    Frame();
    // Deleting the file first proves that Close itself writes it.
    std::filesystem::remove(saveDir / "saveg.dat");
    script->Close();
    EXPECT_TRUE(std::filesystem::exists(saveDir / "saveg.dat")) << mode;
    // With allow=0 no slot is saved; with allow=1 the autosave slot is saved with its backlog.
    EXPECT_EQ(saves.names, mode ? std::vector<std::string>{"autosave.dat+backlog"} : std::vector<std::string>{});
  }
}

// Backlog mode: Up enters, Up/Down scroll, scrolling newer past the newest page or
// Esc leaves; the hidden layers and the backlog's own display layer fade both ways.
TEST_F(Waits, BacklogModeScrollsAndLeaves) {
  struct Backlog : IBacklogHost {
    std::vector<std::string> calls;
    int newer = 0;  // pages newer than the one shown
    // Records the open and returns false, and the test then expects backlog mode.
    bool Open(const std::string& layer) override { return calls.push_back("open:" + layer), false; }
    bool Scroll(bool up) override {
      calls.push_back(up ? "up" : "down");
      if (up) return ++newer, false;
      // Down at newer == 0 returns true, which is what ends backlog mode; otherwise Scroll moves
      // one page toward the newest.
      return newer == 0 ? true : (--newer, false);
    }
    void Close() override { calls.push_back("close"); }
    std::set<std::string> HiddenLayers() override { return {"bg", "face"}; }
    std::string DisplayLayer() override { return "logbg"; }
  } backlog;
  struct Display : IDisplayHost {
    std::vector<std::string> calls;
    void SetRootEnabled(bool on) override { calls.push_back(on ? "root:on" : "root:off"); }
    void FadeLayers(const std::set<std::string>& names, bool in, int msec) override {
      std::string s = in ? "in" : "out";
      for (const auto& n : names) s += ":" + n;
      calls.push_back(s + ":" + std::to_string(msec));
    }
    void FinishTransitions() override {}
    void StartResetFade(int) override {}
    void Rebuild() override {}
    void ToggleFullscreen() override {}
  } display;
  ScriptServices services;
  services.backlog = &backlog;
  services.display = &display;
  files["main.iet"] = "@\n";
  Start(0, services);
  script->BacklogEnabled() = true;
  Frame();
  const int up = 0x26, down = 0x28;
  // The first Up only opens the backlog; Scroll is called from the second press on.
  Press(up);
  EXPECT_EQ(State(), CMainScript::kBacklog);
  Press(up);
  Press(down);
  EXPECT_EQ(State(), CMainScript::kBacklog);
  Press(down);  // past the newest page
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // Trace: up makes newer 1, the first down brings it back to 0, and the second down returns true,
  // so close follows.
  EXPECT_EQ(backlog.calls, (std::vector<std::string>{"open:backlog", "up", "down", "down", "close"}));
  // Entering turns the root off, fades the hidden layers out and fades the display layer in;
  // leaving mirrors these steps, each fade lasting 1000 ms.
  EXPECT_EQ(display.calls, (std::vector<std::string>{"root:off", "out:bg:face:1000", "in:logbg:1000", "root:on",
                                                     "in:bg:face:1000", "out:logbg:1000"}));
  Press(up);
  // Up reopens the backlog, and Esc then closes it without any scrolling.
  Press(0x1B);  // Esc
  EXPECT_EQ(State(), CMainScript::kClickWait);
  EXPECT_EQ(backlog.calls.back(), "close");
}
