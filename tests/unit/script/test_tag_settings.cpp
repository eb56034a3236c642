/*
 * Checks CIni's parsing of tag-setting text and its typed lookups, and the clamping of
 * DecimalPrefix.
 */
#include <gtest/gtest.h>

#include "system/CIni.h"

namespace virelle {
namespace {

TEST(TagSettingsIni, SectionsKeysAndLookups) {
  CIni ini;
  // Keys and values are trimmed, and both CRLF and LF end a line. A ';' starts a comment only at
  // the head of a line, and "\=" puts an equals sign into a key. A repeated section replaces the
  // earlier one, and a last line without '=' still makes an empty key.
  ini.Parse(
      "top = 1\r\n"
      "; comment = no\n"
      "[chara]\n"
      "  0 = name \n"
      "1=face;not a comment\n"
      "k\\=x=escaped key\n"
      "[\x95\x5c]\n"  // a section name whose trail byte is a backslash
      "0=\x95\x5c\n"
      "[twice]\nold=1\n[twice]\nnew=2\n"
      "[num]\nn=12px\nz=abc\ne=\nneg=-3\n"
      "last");
  EXPECT_EQ(ini.Get("", "top"), "1");
  EXPECT_EQ(ini.Get("", "; comment"), "");
  EXPECT_EQ(ini.Get("chara", "0"), "name");
  EXPECT_EQ(ini.Get("chara", "1"), "face;not a comment");
  EXPECT_EQ(ini.Get("chara", "k=x"), "escaped key");
  EXPECT_EQ(ini.Get("\x95\x5c", "0"), "\x95\x5c");
  EXPECT_EQ(ini.Get("twice", "old"), "");
  EXPECT_EQ(ini.Get("twice", "new"), "2");
  // GetInt reads the leading decimal: "12px" gives 12, and "abc" gives 0 rather than the default.
  // Only the empty value falls back to 5.
  EXPECT_EQ(ini.GetInt("num", "n"), 12);
  EXPECT_EQ(ini.GetInt("num", "z", 5), 0);
  EXPECT_EQ(ini.GetInt("num", "e", 5), 5);
  EXPECT_EQ(ini.GetInt("num", "neg"), -3);
  // GetBool follows the number: "12px" is true, and "abc" is false despite a default of true. Only
  // a missing key returns the default.
  EXPECT_TRUE(ini.GetBool("num", "n"));
  EXPECT_FALSE(ini.GetBool("num", "z", true));
  EXPECT_TRUE(ini.GetBool("num", "missing", true));
  EXPECT_EQ(ini.GetString("num", "e", "d"), "");
  EXPECT_EQ(ini.GetString("nope", "e", "d"), "d");
  EXPECT_EQ(ini.Get("num", "last"), "");
  EXPECT_TRUE(ini.Sections().at("num").count("last"));
}

TEST(TagSettingsIni, DecimalPrefix) {
  EXPECT_EQ(DecimalPrefix("  +42x"), 42);
  EXPECT_EQ(DecimalPrefix(""), 0);
  // Values past the int32 range clamp to its largest or smallest value.
  EXPECT_EQ(DecimalPrefix("99999999999999"), 2147483647);
  EXPECT_EQ(DecimalPrefix("-99999999999999"), -2147483647 - 1);
}

}  // namespace
}  // namespace virelle
