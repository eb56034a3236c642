/*
 * Runs small scripts through ScriptFixture to check control flow: if/elseif/else and loop nesting,
 * stray end tags, blocks built by the tag tag, failed jumps and unknown macros, the macro file
 * search order with local scopes, dollar evaluation, file name lookup with caching, and limits on
 * runaway recursion and jumps. Most tests record the path taken by appending letters to the
 * variable p with Mark. They then compare p, the state or the captured log after one Frame.
 */
#include "ScriptFixture.h"

using namespace virelle;
using virelle::test::ScriptFixture;

using ControlTags = ScriptFixture;

namespace {
// Appends a letter to "p": the path taken through a script.
std::string Mark(const char* letter) { return std::string("[var name=p data=\"$p+'") + letter + "'\"]\n"; }
}  // namespace

TEST_F(ControlTags, ConditionsTakeTheRightBranch) {
  struct Case { const char* setup; const char* path; };
  // if x / elseif y / else, with a nested if inside the first branch.
  const std::string body = "[if estimate=\"x\"]\n" + Mark("A") +
                           "[if estimate=\"1\"]\n" + Mark("N") + "[else]\n" + Mark("M") + "[/if]\n" +
                           "[elseif estimate=\"y\"]\n" + Mark("B") +
                           "[if estimate=\"0\"]\n" + Mark("Q") + "[elseif estimate=1]\n" + Mark("R") + "[/if]\n" +
                           "[else]\n" + Mark("C") + "[/if]\n" + Mark("E");
  // An x of 2 takes the first branch like 1, so any nonzero number is true. With x as text the
  // elseif runs, and its nested if skips Q for the true elseif R.
  const Case cases[] = {
      {"[var name=x data=1]\n", "0ANE"},
      {"[var name=x data=2][var name=y data=1]\n", "0ANE"},
      {"[var name=x data=abc][var name=y data=1]\n", "0BRE"},  // text "abc" is false
      {"[var name=x data=0][var name=y data=0]\n", "0CE"},
  };
  for (const Case& c : cases) {
    // Start runs again in every case, so each case boots a fresh interpreter over the replaced
    // main.iet.
    files["main.iet"] = "[var name=p data=0]\n" + std::string(c.setup) + body;
    Start(0);
    Frame();
    EXPECT_EQ(Var("p"), c.path) << c.setup;
    EXPECT_EQ(State(), CMainScript::kEnded);
  }
}

TEST_F(ControlTags, LoopsRepeatAndSkipWholeNestedBodies) {
  // The false inner loop skips its whole body, the loop nested in it included, so X never appears
  // and the outer loop runs three times.
  files["main.iet"] = "[var name=p data=0][var name=i data=0]\n"
                      "[loop estimate=\"i<3\"]\n" + Mark("L") +
                      "[var name=i data=\"$i+1\"]\n"
                      "[loop estimate=0]\n" + Mark("X") + "[loop estimate=1]\n[/loop]\n[/loop]\n"
                      "[/loop]\n" + Mark("E");
  Start(0);
  Frame();
  EXPECT_EQ(Var("p"), "0LLLE");
  EXPECT_EQ(Var("i"), "3");
}

TEST_F(ControlTags, UnmatchedEndLoopEndsTheFile) {
  // A /loop with no open loop stops the file there, so X is never marked.
  files["main.iet"] = "[var name=p data=0]\n[/loop]\n" + Mark("X");
  Start(0);
  Frame();
  EXPECT_EQ(Var("p"), "0");
  EXPECT_EQ(State(), CMainScript::kEnded);
}

TEST_F(ControlTags, TagBuildsBlocksAndRejectsBadLists) {
  files["main.iet"] =
      "[tag data=\"var,name,a,data,x\\\\,y\"]\n"  // escaped comma stays in the value
      "[tag data=\"jump,label\"]\n"                // even count for a tag: rejected
      "[tag data=\"*,here\"]\n"
      "[tag data=\"\\\\\\\\,some text\"]\n";
  Start(1);
  Frame();
  EXPECT_EQ(Var("a"), "x,y");
  // Console lines arrive converted to UTF-8.
  std::vector<std::string> expected = {"main.iet(2): パラメータが不正です。"};
  EXPECT_EQ(log, expected);
}

TEST_F(ControlTags, FailedJumpsAndUnknownMacrosAreLoggedAndSkipped) {
  files["main.iet"] = "[var name=p data=0]\n"
                      "[jump file=nofile.iet label=x]\n"
                      "[call label=nolabel]\n"
                      "[nosuchmacro a=1]\n" + Mark("E");
  // At level 1 each failure is logged and the script goes on with the next line, so E is still
  // marked.
  Start(1);
  Frame();
  EXPECT_EQ(Var("p"), "0E");
  const std::string place = "指定された場所は見つかりません。";
  std::vector<std::string> expected = {
      "main.iet(2): [jump file=\"nofile.iet\" label=\"x\"] " + place,
      "main.iet(3): [call file=\"\" label=\"nolabel\"] " + place,
      "main.iet(4): [nosuchmacro] 未知のタグ、または未定義のマクロです。",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(ControlTags, MacrosSearchTheFileListInOrderWithLocalScopes) {
  files["macro.iet"] = "*m\n[var name=p data=\"$p+'q'+v\"]\n[return]\n";
  files["more.iet"] = "*m\n[var name=p data=\"$p+'r'+v\"]\n[return]\n*only\n[var name=p data=\"$p+'s'\"]\n[return]\n";
  // macro.iet is searched before more.iet, so the first [m] runs its q body. Adding more.iet twice
  // leaves one entry, and once macro.iet is removed [m] falls through to more.iet's r body.
  files["main.iet"] = "[var name=p data=0][var name=v data=G]\n"
                      "[macroadd file=more.iet][macroadd file=more.iet]\n"
                      "[m v=a]\n[only]\n"
                      "[macrodel file=macro.iet]\n"
                      "[m v=b]\n" + Mark("E");
  Start(0);
  Frame();
  // The macro's attribute shadows the outer v; after the call the outer one is seen again.
  EXPECT_EQ(Var("p"), "0qasrbE");
  EXPECT_EQ(Var("v"), "G");
  EXPECT_EQ(script->MacroFiles(), std::vector<std::string>{"more.iet"});
}

TEST_F(ControlTags, ReturnWithEmptyStackEndsLikeExit) {
  // An empty end means running off the end of the file, which still marks X before the script
  // ends.
  for (const char* end : {"[return]\n", "[exit]\n", ""}) {
    files["main.iet"] = std::string("[var name=p data=0]\n") + end + Mark("X");
    Start(0);
    Frame();
    EXPECT_EQ(State(), CMainScript::kEnded) << end;
    EXPECT_EQ(Var("p"), *end ? "0" : "0X") << end;
  }
}

TEST_F(ControlTags, DollarValuesAreEvaluatedOncePerSign) {
  // $ref gives ref's value, the text target; $$ref evaluates that text again to 42; the incomplete
  // expression $1+ gives an empty value.
  files["main.iet"] = "[var name=target data=42][var name=ref data=target]\n"
                      "[var name=one data=$ref][var name=two data=$$ref][var name=bad data=\"$1+\"]\n";
  Start(0);
  Frame();
  EXPECT_EQ(Var("one"), "target");
  EXPECT_EQ(Var("two"), "42");
  EXPECT_EQ(Var("bad"), "");
}

TEST_F(ControlTags, LoadFindsTheLongerNameAndServesItFromTheCache) {
  // Both the jump and the call name sub. The reader is asked for sub once, misses, and is asked
  // for sub.iet once, so the second lookup by the short name reaches neither.
  files["main.iet"] = "[jump file=sub]\n";
  files["sub.iet"] = "[call file=sub label=s][exit]\n*s\n[return]\n";
  Start(0);
  Frame();
  EXPECT_EQ(State(), CMainScript::kEnded);
  EXPECT_EQ(reads["sub"], 1);
  EXPECT_EQ(reads["sub.iet"], 1);
  EXPECT_NE(script->Blocks("sub.iet"), nullptr);
}

TEST_F(ControlTags, MacroNamesFollowTheInterpreterLookup) {
  // The labels jump, @ and print are left out of the names, and b is listed only with macro.iet,
  // the earlier file in the list.
  CScriptBlockArray first = ParseScriptText("*a\n*jump\n*@\n*print\n*b\n", 0);
  CScriptBlockArray second = ParseScriptText("*b\n*c\n", 0);
  auto names = MacroNames({{"macro.iet", &first}, {"more.iet", &second}});
  std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "macro.iet"}, {"b", "macro.iet"}, {"c", "more.iet"}};
  EXPECT_EQ(names, expected);
}

TEST_F(ControlTags, RunawayScriptsNeitherHangAFrameNorExhaustMemory) {
  // m calls itself without end, and main later jumps to its own label forever.
  files["macro.iet"] = "*m\n[m]\n[return]\n";
  files["main.iet"] = "[m]\n[var name=after data=1]\n*top\n[jump label=top]\n";
  Start(1);
  // The cap on blocks run in one frame ends this Frame during the endless jump, so the test does
  // not hang.
  script->SetFrameBlockLimit(500'000);
  Frame();  // the recursion fails at the depth limit and unwinds; the endless jump ends the frame
  EXPECT_EQ(Var("after"), "1");
  EXPECT_EQ(State(), CMainScript::kRunning);
  // The failed recursion unwinds every call frame, while the jump loop keeps the script running.
  EXPECT_TRUE(script->CallStack().empty());
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("呼び出しの入れ子が深すぎます。"), std::string::npos);
}
