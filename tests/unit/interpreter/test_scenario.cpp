/*
 * Runs one script with a macro, a loop, a nested call and a condition at trace level 3 and
 * compares every console line. Each line starts with file(line) and is indented two spaces per
 * call depth. A tag whose attribute was evaluated shows the value in parentheses after the raw
 * attribute, and debugprint also logs the printed value on a line of its own.
 */
#include "ScriptFixture.h"

using namespace virelle;
using virelle::test::ScriptFixture;

using Scenario = ScriptFixture;

// Macros, nested calls, a loop and a condition run to the exact trace log.
TEST_F(Scenario, RunsToTheExpectedLog) {
  files["macro.iet"] =
      "*greet\n"
      "[debugprint data=$who]\n"
      "[return]\n";
  // The numbers in the comments are the script lines that appear in the log.
  files["main.iet"] =
      "[var name=n data=0]\n"                 // 1
      "[loop estimate=\"n<2\"]\n"             // 2
      "[greet who=\"'A'\"]\n"                 // 3
      "[var name=n data=\"$n+1\"]\n"          // 4
      "[/loop]\n"                             // 5
      "[if estimate=\"n==2\"]\n"              // 6
      "[call label=sub]\n"                    // 7
      "[elseif estimate=1]\n"                 // 8
      "[debugprint data=wrong]\n"             // 9
      "[/if]\n"                               // 10
      "[exit]\n"                              // 11
      "*sub\n"                                // 12
      "[call file=macro.iet label=greet]\n"  // 13
      "[return]\n";                           // 14
  Start(3);
  Frame();
  EXPECT_EQ(State(), CMainScript::kEnded);
  // A label is logged at the line of its first tag, as sub is at 13. After the call returns, the
  // elseif is logged but its branch is skipped, since the if branch already ran.
  const std::vector<std::string> expected = {
      "main.iet(1): var data=\"0\" name=\"n\"",
      "main.iet(2): loop estimate=\"n<2\"",
      "main.iet(3): greet who=\"'A'\"",
      "  macro.iet(2): greet",
      "  macro.iet(2): debugprint data=\"$who\"('A')",
      "  macro.iet(2): debugprint 'A'",
      "  macro.iet(3): return",
      "main.iet(4): var data=\"$n+1\"(1) name=\"n\"",
      "main.iet(5): /loop",
      "main.iet(2): loop estimate=\"n<2\"",
      "main.iet(3): greet who=\"'A'\"",
      "  macro.iet(2): greet",
      "  macro.iet(2): debugprint data=\"$who\"('A')",
      "  macro.iet(2): debugprint 'A'",
      "  macro.iet(3): return",
      "main.iet(4): var data=\"$n+1\"(2) name=\"n\"",
      "main.iet(5): /loop",
      "main.iet(2): loop estimate=\"n<2\"",
      "main.iet(6): if estimate=\"n==2\"",
      "main.iet(7): call label=\"sub\"",
      "  main.iet(13): sub",
      "  main.iet(13): call file=\"macro.iet\" label=\"greet\"",
      "    macro.iet(2): greet",
      "    macro.iet(2): debugprint data=\"$who\"(0)",  // a missing name is created as 0
      "    macro.iet(2): debugprint 0",
      "    macro.iet(3): return",
      "  main.iet(14): return",
      "main.iet(8): elseif estimate=\"1\"",
      "main.iet(11): exit",
  };
  EXPECT_EQ(log, expected);
}
