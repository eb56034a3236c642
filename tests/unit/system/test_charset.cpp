/*
 * Checks how the character set helpers classify a first byte per encoding, and reports how many
 * more bytes follow it. Also checks that lower-casing skips multibyte characters and how charset
 * names are looked up.
 */
#include <gtest/gtest.h>

#include "system/Charset.h"

using namespace virelle;

TEST(Charset, LeadByteTable) {
  struct Case { std::uint8_t byte; int kind; bool lead; int further; };
  const Case cases[] = {
      {0x41, CHARSET_SJIS, false, 0}, {0x81, CHARSET_SJIS, true, 1}, {0x9F, CHARSET_SJIS, true, 1},
      {0xA0, CHARSET_SJIS, false, 0}, {0xDF, CHARSET_SJIS, false, 0}, {0xE0, CHARSET_SJIS, true, 1},
      {0xFC, CHARSET_SJIS, true, 1},  {0xFD, CHARSET_SJIS, false, 0},
      {0x8E, CHARSET_EUCJP, true, 1}, {0xA1, CHARSET_EUCJP, true, 1}, {0xF4, CHARSET_EUCJP, true, 1},
      {0xF5, CHARSET_EUCJP, false, 0}, {0x8F, CHARSET_EUCJP, false, 0},
      {0x7F, CHARSET_UTF8, false, 0}, {0x80, CHARSET_UTF8, true, 0}, {0xBF, CHARSET_UTF8, true, 0},
      {0xC3, CHARSET_UTF8, true, 1},  {0xE3, CHARSET_UTF8, true, 2}, {0xF0, CHARSET_UTF8, true, 3},
      {0xFF, CHARSET_UTF8, true, 7},  {0x81, 7, false, 0},
  };
  for (const Case& c : cases) {
    // further starts at −1 so the checks prove IsLeadByte writes it even for bytes that are not
    // lead bytes; an unknown kind such as 7 gives no lead and 0.
    int further = -1;
    EXPECT_EQ(IsLeadByte(c.byte, c.kind, further), c.lead) << int(c.byte) << " kind " << c.kind;
    EXPECT_EQ(further, c.further) << int(c.byte) << " kind " << c.kind;
  }
}

TEST(Charset, LowerCasingKeepsShiftJisWhole) {
  // 0x83 0x41 is a katakana whose trail byte is 'A': it must not be lower-cased.
  EXPECT_EQ(LowerAscii("AB\x83" "AC"), "ab\x83" "Ac");
  // Name lookup ignores case but needs the hyphen; any name it does not recognise, "EUC-JP"
  // included, yields CHARSET_SJIS.
  EXPECT_EQ(CharsetFromName("UTF-8"), CHARSET_UTF8);
  EXPECT_EQ(CharsetFromName("utf-8"), CHARSET_UTF8);
  EXPECT_EQ(CharsetFromName("EUC-JP"), CHARSET_SJIS);
  EXPECT_EQ(CharsetFromName("utf8"), CHARSET_SJIS);
}
