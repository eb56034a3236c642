#include <gtest/gtest.h>

#include "system/CIni.h"

using namespace virelle;

TEST(Ini, ScannerTrickyInputs) {
  CIni ini;
  // 0x95 0x5C and 0x8A 0x5B are Shift_JIS characters whose trail bytes are '\' and '['.
  ini.Parse(
      "top=level\r\n"
      "[SYSTEM]\r\n"
      "BOOT = start.iet \r\n"
      "NOTE = value ; note\r\n"
      "PATH=C:\\game\\data\r\n"
      "SJIS=\x95\x5C\x8A\x5B\r\n"
      "\x95\x5Ckey=x\r\n"
      "; a comment\r\n"
      "[we\\]ird]\n"
      "a\\=b=1\n"
      "[DUP]\n"
      "first=1\n"
      "[DUP]\n"
      "second=2\n"
      "[TAIL]\n"
      "noequals\n"
      "next=3\n"
      "last");
  EXPECT_EQ(ini.Get("", "top"), "level");
  EXPECT_EQ(ini.Get("SYSTEM", "BOOT"), "start.iet");
  EXPECT_EQ(ini.Get("SYSTEM", "NOTE"), "value ; note");
  EXPECT_EQ(ini.Get("SYSTEM", "PATH"), "C:\\game\\data");
  EXPECT_EQ(ini.Get("SYSTEM", "SJIS"), "\x95\x5C\x8A\x5B");
  EXPECT_EQ(ini.Get("SYSTEM", "\x95\x5Ckey"), "x");
  EXPECT_EQ(ini.Get("we]ird", "a=b"), "1");
  // A header that occurs twice keeps only its last occurrence's entries.
  EXPECT_EQ(ini.GetString("DUP", "first", "absent"), "absent");
  EXPECT_EQ(ini.Get("DUP", "second"), "2");
  // A line without "=" runs into the next line's key; a key at the very end gets "".
  EXPECT_EQ(ini.Get("TAIL", "noequals\nnext"), "3");
  EXPECT_EQ(ini.GetString("TAIL", "last", "absent"), "");
}

TEST(Ini, LookupsAndDefaults) {
  CIni ini;
  ini.Parse("[W]\nEMPTY=\nPX=12px\nABC=abc\nNEG= -7\nYES=yes\nTWO=2\nZERO=0\n");
  EXPECT_EQ(ini.GetInt("W", "EMPTY", 800), 800);
  EXPECT_EQ(ini.GetString("W", "EMPTY", "main.iet"), "");
  EXPECT_EQ(ini.GetInt("W", "PX", 0), 12);
  EXPECT_EQ(ini.GetInt("W", "ABC", 5), 0);
  EXPECT_EQ(ini.GetInt("W", "NEG", 0), -7);
  EXPECT_EQ(ini.GetInt("W", "MISSING", 9), 9);
  EXPECT_EQ(ini.GetInt("NOPE", "PX", 3), 3);
  EXPECT_FALSE(ini.GetBool("W", "YES", true));
  EXPECT_TRUE(ini.GetBool("W", "TWO", false));
  EXPECT_FALSE(ini.GetBool("W", "ZERO", true));
  EXPECT_TRUE(ini.GetBool("W", "EMPTY", true));
}

TEST(Ini, TrimKeepsMultibyteAndAllBlankText) {
  EXPECT_EQ(TrimBlanks(" \t\x81\x40 \r\n"), "\x81\x40");  // the ideographic space is not a blank here
  EXPECT_EQ(TrimBlanks(" \t "), " \t ");
  EXPECT_EQ(DecimalPrefix("  +42z"), 42);
  EXPECT_EQ(DecimalPrefix("99999999999"), 2147483647);
  EXPECT_EQ(DecimalPrefix("-99999999999"), -2147483647 - 1);
}
