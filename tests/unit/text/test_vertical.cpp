#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/LocalText.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "text/CFontRenderer.h"
#include "text/FontFamilies.h"
#include "text/VerticalText.h"
#include "text/fontconfig/FontLookup.h"
#include "FontFixture.h"

namespace virelle {
namespace {

TEST(VerticalText, FullWidthCharactersStandUpright) {
  struct Case {
    std::uint32_t ch;
    bool upright;
  } cases[] = {
      {U'あ', true}, {U'ア', true}, {U'漢', true}, {U'、', true}, {U'。', true}, {U'「', true},
      {U'」', true}, {U'ー', true}, {U'〜', true}, {U'！', true}, {U'Ａ', true}, {0x3000, true},
      {U'가', true}, {U'￥', true},
      {U'A', false}, {U'1', false}, {U' ', false}, {U'ｱ', false},  // half-width katakana
      {U'…', false}, {U'―', false}, {U'é', false},                 // ambiguous width lies with the line
      {0x303F, false}, {0x4DC0, false}, {0x3248, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsUprightInVerticalText(c.ch), c.upright) << std::hex << c.ch;
}

// A 2 x 3 bitmap in a 4 x 3 cell at (1, 0): turned, its right column becomes the top
// row and its top row the left column.
TEST(VerticalText, TurningMovesTheRightEdgeToTheTop) {
  const std::uint8_t coverage[] = {1, 2, 3, 4, 5, 6};  // rows {1 2} {3 4} {5 6}
  const CGlyph g{.bitmap = coverage, .advance = 4, .height = 3, .xoffset = 1, .width = 2, .rows = 3, .pitch = 2};
  std::vector<std::uint8_t> pixels;
  CGlyph t = TurnUpright(g, pixels);
  // The cell is widened to 4 x 4 first (already as wide as high here).
  EXPECT_EQ(t.advance, 3);
  EXPECT_EQ(t.height, 4);
  EXPECT_EQ(t.xoffset, 0);
  EXPECT_EQ(t.yoffset, 1);  // 4 - 1 - 2
  ASSERT_EQ(t.width, 3);
  ASSERT_EQ(t.rows, 2);
  const std::vector<std::uint8_t> expected = {2, 4, 6, 1, 3, 5};
  EXPECT_EQ(std::vector<std::uint8_t>(t.bitmap, t.bitmap + 6), expected);

  // A narrow cell is centred in a square one; monochrome bits turn the same way.
  const std::uint8_t bits[] = {0x80, 0x40, 0xC0};  // column 0, column 1, both
  const CGlyph m{.bitmap = bits, .advance = 2, .height = 4, .width = 2, .rows = 3, .pitch = 1, .monochrome = true};
  CGlyph tm = TurnUpright(m, pixels);
  EXPECT_EQ(tm.advance, 4);
  EXPECT_EQ(tm.height, 4);
  EXPECT_EQ(tm.yoffset, 1);  // 4 - (0 + 1) - 2
  ASSERT_EQ(tm.rows, 2);
  ASSERT_EQ(tm.pitch, 1);
  EXPECT_EQ(tm.bitmap[0], 0x60);  // right column: rows 1 and 2
  EXPECT_EQ(tm.bitmap[1], 0xA0);  // left column: rows 0 and 2
}

std::uint32_t Alpha(const CFontRenderer::CClippedSurface& g, int x, int y) {
  return g.surface->GetPixel(CPoint(g.rect.GetLeft() + x, g.rect.GetTop() + y)) >> 24;
}

// Where the ink of a glyph lies as the reader sees it: an upright glyph is shown
// turned back by the line's 90 degrees, so its point (x, y) on screen is the glyph's
// point (y, side - 1 - x).
struct Ink {
  double x = 0, y = 0;
};
Ink InkAsShown(const CFontRenderer::CClippedSurface& g, bool turned) {
  const int w = g.rect.GetWidth(), h = g.rect.GetHeight();
  double sx = 0, sy = 0, total = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double a = Alpha(g, x, y);
      const double shownX = turned ? h - 1 - y : x, shownY = turned ? x : y;
      sx += a * shownX;
      sy += a * shownY;
      total += a;
    }
  return total > 0 ? Ink{sx / total / (turned ? h : w), sy / total / (turned ? w : h)} : Ink{};
}

struct VerticalFaceTest : ::testing::Test {
  std::shared_ptr<testing::CMemoryFiles> files = std::make_shared<testing::CMemoryFiles>();
  std::unique_ptr<CFontRenderer> fonts;
  void SetUp() override {
    CFontRenderer::ClearCaches();
    ResetSystemFontLookup();
    files->Put("font/ipag.ttf", testing::ReadFileBytes(testing::kGothicFile));
    fonts = std::make_unique<CFontRenderer>(std::make_shared<CSurfaceFactory>(), files, std::make_shared<CPng>());
    fonts->SetEncoding(CHARSET_UTF8);
  }
  CFontRenderer::CClippedSurface Glyph(const std::string& face, char32_t ch) {
    EXPECT_FALSE(fonts->SetFont(face, 128, 24, false, false, false, false, false)) << face;
    return fonts->RenderGlyph(ch, 0xFFFFFF, 0, 0);
  }
};

// A kana of an "@" face is the plain glyph turned; the comma, the full stop, the
// long-vowel mark and the bracket are the font's vertical forms instead, and Latin
// letters stay as they are.
TEST_F(VerticalFaceTest, FullWidthGlyphsTurnUprightInTheirVerticalForms) {
  const auto names = ListFontFamilies(false, true);  // what "get_font" with "vertical" lists
  ASSERT_NE(std::find(names.begin(), names.end(), "@IPAゴシック"), names.end());
  for (const std::string face : {"font/ipag.ttf", "IPAGothic", "IPAゴシック"}) {
    SCOPED_TRACE(face);
    auto plainA = Glyph(face, U'あ'), plainComma = Glyph(face, U'、'), plainLatin = Glyph(face, U'g');
    auto plainBar = Glyph(face, U'ー');
    auto upA = Glyph("@" + face, U'あ'), upComma = Glyph("@" + face, U'、'), upLatin = Glyph("@" + face, U'g');
    auto upBar = Glyph("@" + face, U'ー'), upBracket = Glyph("@" + face, U'「');
    ASSERT_FALSE(upA.IsEmpty() || upComma.IsEmpty() || upLatin.IsEmpty() || upBar.IsEmpty() || upBracket.IsEmpty());

    // Every pixel of the upright "あ" is the plain one's, turned by -90 degrees.
    ASSERT_EQ(upA.rect.GetWidth(), plainA.rect.GetHeight());
    ASSERT_EQ(upA.rect.GetHeight(), plainA.rect.GetWidth());
    const int side = plainA.rect.GetWidth();
    int differing = 0;
    for (int y = 0; y < upA.rect.GetHeight(); ++y)
      for (int x = 0; x < upA.rect.GetWidth(); ++x) differing += Alpha(upA, x, y) != Alpha(plainA, side - 1 - y, x);
    EXPECT_EQ(differing, 0);

    // The horizontal comma sits low on the left; its vertical form high on the right.
    const Ink flat = InkAsShown(plainComma, false), standing = InkAsShown(upComma, true);
    EXPECT_LT(flat.x, 0.5);
    EXPECT_GT(flat.y, 0.5);
    EXPECT_GT(standing.x, 0.5);
    EXPECT_LT(standing.y, 0.5);

    // The long-vowel mark runs down the column as the reader sees it: its ink is taller
    // than wide once shown, where the plain one is wider than tall.
    auto extent = [](const CFontRenderer::CClippedSurface& g, bool turned) {
      int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
      for (int y = 0; y < g.rect.GetHeight(); ++y)
        for (int x = 0; x < g.rect.GetWidth(); ++x)
          if (Alpha(g, x, y) > 128) {
            const int sx = turned ? g.rect.GetHeight() - 1 - y : x, sy = turned ? x : y;
            minX = std::min(minX, sx), maxX = std::max(maxX, sx), minY = std::min(minY, sy), maxY = std::max(maxY, sy);
          }
      return std::make_pair(maxX - minX, maxY - minY);
    };
    const auto [barW, barH] = extent(upBar, true);
    EXPECT_GT(barH, 3 * barW);
    const auto [flatW, flatH] = extent(plainBar, false);
    EXPECT_GT(flatW, 3 * flatH);

    // The opening bracket's vertical form sits low, next to the text it opens below;
    // the horizontal one sits high.
    EXPECT_GT(InkAsShown(upBracket, true).y, 0.5);
    EXPECT_LT(InkAsShown(Glyph(face, U'「'), false).y, 0.5);

    // Half-width letters are not turned.
    ASSERT_EQ(upLatin.rect.GetWidth(), plainLatin.rect.GetWidth());
    ASSERT_EQ(upLatin.rect.GetHeight(), plainLatin.rect.GetHeight());
    for (int y = 0; y < upLatin.rect.GetHeight(); ++y)
      for (int x = 0; x < upLatin.rect.GetWidth(); ++x) ASSERT_EQ(Alpha(upLatin, x, y), Alpha(plainLatin, x, y));
  }
  // Only "@" turns anything; a name nobody has fails with or without it.
  EXPECT_TRUE(fonts->SetFont("@No Such Face", 128, 24, false, false, false, false, false));
  EXPECT_TRUE(fonts->SetFont("@", 128, 24, false, false, false, false, false));
}

// Shift_JIS text reaches the same vertical forms, and a cached upright glyph is never
// handed out for the plain face or the other way round.
TEST_F(VerticalFaceTest, UprightAndPlainGlyphsKeepTheirOwnCacheEntries) {
  fonts->SetEncoding(CHARSET_SJIS);
  const std::uint32_t comma = fonts->DecodeChar(LocalText("、", CHARSET_SJIS));
  for (int round = 0; round < 2; ++round) {
    auto plain = Glyph("font/ipag.ttf", comma);
    auto up = Glyph("@font/ipag.ttf", comma);
    ASSERT_FALSE(plain.IsEmpty() || up.IsEmpty());
    EXPECT_NE(std::make_pair(plain.rect.GetLeft(), plain.rect.GetTop()), std::make_pair(up.rect.GetLeft(), up.rect.GetTop()));
    EXPECT_GT(InkAsShown(up, true).x, 0.5);
    EXPECT_LT(InkAsShown(plain, false).x, 0.5);
  }
}

}  // namespace
}  // namespace virelle
