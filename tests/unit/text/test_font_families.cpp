#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "encoding/LocalText.h"
#include "text/CSystemFont.h"
#include "text/FontFamilies.h"
#include "text/FreeTypeFace.h"
#include "text/fontconfig/FontLookup.h"
#include "variable/CVarTag.h"
#include "FontFixture.h"

namespace virelle {
namespace {

// With the pinned configuration only the four IPA fonts are visible: IPA Gothic and
// IPA Mincho are fixed pitch (dual width), the "P" families proportional, and all
// four carry vertical metrics and a "vert" substitution.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FontFamilies, ListsJapaneseFamiliesByKind) {
  ResetSystemFontLookup();
  struct Case {
    bool monospace, vertical;
    std::vector<std::string> names;
  } cases[] = {
      {false, false, {"IPAゴシック", "IPA Pゴシック", "IPA明朝", "IPA P明朝"}},
      {true, false, {"IPAゴシック", "IPA明朝"}},
      {false, true, {"@IPAゴシック", "@IPA Pゴシック", "@IPA明朝", "@IPA P明朝"}},
      {true, true, {"@IPAゴシック", "@IPA明朝"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sorted(ListFontFamilies(c.monospace, c.vertical)), Sorted(c.names)) << c.monospace << c.vertical;
}

TEST(FontFamilies, VerticalLayoutNeedsVerticalTables) {
  EXPECT_TRUE(HasVerticalLayout(testing::kGothicFile, 0));
  EXPECT_FALSE(HasVerticalLayout("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0));
  EXPECT_FALSE(HasVerticalLayout("/no/such/font.ttf", 0));
}

class GetFontTest : public ::testing::Test {
 protected:
  GetFontTest() { RegisterFontFunctions(tag); }
  std::vector<std::string> Run(CVarTag::Attributes attributes, int charset) {
    CVarTag::Context context{variables, random, sink, "main.iet", 1, charset};
    attributes["name"] = "f";
    attributes["system"] = "get_font";
    tag.Run(attributes, context);
    std::vector<std::string> names;
    for (int i = 0; i < variables.GetInt("f.size"); ++i) names.push_back(variables.GetString("f." + std::to_string(i)));
    return names;
  }

  CKelVariables variables;
  std::mt19937 random{1};
  CVarTag::LogSink sink = [](int, std::string_view) {};
  CVarTag tag;
};

TEST_F(GetFontTest, WritesTheArrayInTheGameCharacterSet) {
  const auto utf8 = Run({{"monospace", "1"}}, CHARSET_UTF8);
  EXPECT_EQ(Sorted(utf8), Sorted({"IPAゴシック", "IPA明朝"}));
  const auto sjis = Run({{"monospace", "1"}}, CHARSET_SJIS);
  ASSERT_EQ(sjis.size(), 2u);
  EXPECT_EQ(sjis[0], LocalText(utf8[0], CHARSET_SJIS));
  EXPECT_EQ(sjis[1], LocalText(utf8[1], CHARSET_SJIS));
  // "0" switches off; every name leaves its "@" out.
  EXPECT_EQ(Run({{"monospace", "0"}, {"vertical", "0"}}, CHARSET_UTF8).size(), 4u);

  // A listed name selects that installed font.
  CSystemFont font;
  font.SetEncoding(CHARSET_SJIS);
  for (const std::string& name : sjis) EXPECT_FALSE(font.SelectFont(name, 128, 24, false, false, false)) << name;
}

}  // namespace
}  // namespace virelle
