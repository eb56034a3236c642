/*
 * Tests ParseCommandLine, which splits text into an ArgumentMap: switches keyed by their name
 * without dashes, with a following value or "", and positionals keyed "0", "1", …. Also tests that
 * JoinArguments output parses back to the same arguments, and that CFileName splits backslash
 * paths.
 */
#include <gtest/gtest.h>

#include "system/CFileName.h"
#include "system/CommandLine.h"

using namespace virelle;

TEST(CommandLine, SwitchesValuesAndPositionals) {
  struct Case {
    const char* text;
    ArgumentMap expected;
  };
  // A repeated switch keeps its last value, both "-" and "--" start a switch, and a blank line
  // gives an empty map.
  const Case cases[] = {
      {"-s", {{"s", ""}}},
      {"-p 1234", {{"p", "1234"}}},
      {"-a -b x \"c d\"", {{"a", ""}, {"b", "x"}, {"0", "c d"}}},
      {"--headless -frames 120 -input in.txt games/demo",
       {{"headless", ""}, {"frames", "120"}, {"input", "in.txt"}, {"0", "games/demo"}}},
      // '/' starts a path on this platform, never a switch.
      {"/home/me/game -fsr", {{"0", "/home/me/game"}, {"fsr", ""}}},
      {"one 'two three' four", {{"0", "one"}, {"1", "two three"}, {"2", "four"}}},
      // Quotes count only at the start of a value; no tab separates.
      {"a\"b c", {{"0", "a\"b"}, {"1", "c"}}},
      {"x\ty", {{"0", "x\ty"}}},
      {"-k 1 -k 2", {{"k", "2"}}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.text), c.expected) << c.text;
}

TEST(CommandLine, ShellArgumentsSurviveTheRoundTrip) {
  std::vector<std::string> args = {"/tmp/My Game", "-input", "in put.txt", "-log", "3"};
  // JoinArguments must quote arguments with spaces so the parser returns them whole.
  ArgumentMap map = ParseCommandLine(JoinArguments(args));
  EXPECT_EQ(map["0"], "/tmp/My Game");
  EXPECT_EQ(map["input"], "in put.txt");
  EXPECT_EQ(map["log"], "3");
}

TEST(FileName, PathOperations) {
  // Only the text after the last dot is the extension, so "title.old" keeps its inner dot.
  CFileName f("data\\bg\\title.old.png");
  EXPECT_EQ(f.GetFolder(), "data\\bg");
  EXPECT_EQ(f.GetFolderWithSeparator(), "data\\bg\\");
  EXPECT_EQ(f.GetBaseNameWithoutExtension(), "title.old");
  EXPECT_EQ(f.GetPathWithoutExtension(), "data\\bg\\title.old");
  // A name with no separator has an empty folder and no trailing separator is added.
  CFileName bare("game");
  EXPECT_EQ(bare.GetFolder(), "");
  EXPECT_EQ(bare.GetFolderWithSeparator(), "");
  EXPECT_EQ(bare.GetPathWithoutExtension(), "game");
  // 0x95 0x5C is one Shift_JIS character: its trail byte is not a separator.
  CFileName sjis("dir\\\x95\x5C.png");
  EXPECT_EQ(sjis.GetFolder(), "dir");
  EXPECT_EQ(sjis.GetBaseNameWithoutExtension(), "\x95\x5C");
}
