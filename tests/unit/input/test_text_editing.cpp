// Editing typed text in the game's character set: what is appended, and
// Backspace taking one whole character.
#include <gtest/gtest.h>

#include "encoding/Encoding.h"
#include "input/TextEditing.h"
#include "system/Charset.h"

namespace virelle {
namespace {

TEST(TextEditing, TypedTextKeepsWhatTheCharacterSetHolds) {
  struct Case {
    int charset;
    const char* typed;  // UTF-8
    const char* expected;  // UTF-8 view of the result
    bool changed;
  };
  const Case cases[] = {
      {CHARSET_SJIS, "太郎", "太郎", true},
      {CHARSET_SJIS, "A😀B", "AB", true},     // no Shift_JIS code: left out
      {CHARSET_SJIS, "😀", "", false},
      {CHARSET_SJIS, "a\tb\x7f", "ab", true},  // control characters are not text
      {CHARSET_UTF8, "A😀B", "A😀B", true},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(AppendTyped(text, c.typed, c.charset, 1024), c.changed) << c.typed;
    EXPECT_EQ(c.charset == CHARSET_SJIS ? SjisToUtf8(text) : text, c.expected) << c.typed;
  }
  std::string full(1023, 'x');
  EXPECT_FALSE(AppendTyped(full, "漢", CHARSET_SJIS, 1024));  // two bytes do not fit
  EXPECT_TRUE(AppendTyped(full, "y", CHARSET_SJIS, 1024));
  EXPECT_EQ(full.size(), 1024u);
}

TEST(TextEditing, BackspaceRemovesOneWholeCharacter) {
  struct Case {
    int charset;
    const char* utf8;
    const char* left;
  };
  // "ソ" is 0x83 0x5C in Shift_JIS: its trailing byte is a backslash.
  const Case cases[] = {
      {CHARSET_SJIS, "aソ", "a"}, {CHARSET_SJIS, "ソa", "ソ"}, {CHARSET_SJIS, "表ソ", "表"},
      {CHARSET_UTF8, "a😀", "a"}, {CHARSET_UTF8, "名前", "名"},
  };
  for (const Case& c : cases) {
    std::string text = c.charset == CHARSET_SJIS ? Utf8ToSjis(c.utf8) : std::string(c.utf8);
    EXPECT_TRUE(RemoveLastChar(text, c.charset));
    EXPECT_EQ(c.charset == CHARSET_SJIS ? SjisToUtf8(text) : text, c.left) << c.utf8;
  }
  std::string empty;
  EXPECT_FALSE(RemoveLastChar(empty, CHARSET_SJIS));
}

}  // namespace
}  // namespace virelle
