/*
 * Checks how CTextRenderer places glyphs: line breaking with hanging punctuation and bracket
 * rules, alignment, ruby over its base, overflow results, anchors, the click-wait glyph and show
 * or hide tweens. It also checks how CFontProperty parses attributes and writes its text form. A
 * font with fixed advances and no pixels makes every x position a multiple of 5 or 10, so expected
 * placements can be written as "line:x" strings. SetUp builds a fresh renderer, and tests call it
 * again to start over. Tweens live in the global CTweenRegistry: tests advance them with explicit
 * millisecond stamps, and TearDown deletes them all.
 */
#include <gtest/gtest.h>

#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/Tween.h"
#include "save/CSerializer.h"
#include "FontFixture.h"
#include "text/CTextRenderer.h"

namespace virelle {
namespace {

// Half-width advances for ASCII, full width for the rest; glyphs without pixels.
class CFixedFont : public CFont {
 public:
  // Accepts only the face "fixed" and returns true for any other face, which callers treat as
  // failure. The size is narrowed to a byte, so it must stay at or below 255.
  bool SelectFont(const std::string& face, int, int size, bool, bool, bool) override {
    if (face != "fixed") return true;
    size_ = static_cast<std::uint8_t>(size);
    return false;
  }
  bool GetGlyph(std::uint32_t code, CGlyph& g) override {
    g = CGlyph{};
    // With size 10, ASCII advances 5 and every other code advances 10; each expected x in this
    // file is built from those two numbers.
    g.advance = code < 0x80 ? size_ / 2 : size_;
    g.height = size_;
    return false;
  }
};

// SetUp is also called by hand inside tests to start over, so it clears the font caches and
// replaces the renderer each time.
struct LayoutTest : ::testing::Test {
  std::unique_ptr<CTextRenderer> text;
  void SetUp() override {
    CFontRenderer::ClearCaches();
    std::vector<std::shared_ptr<CFont>> sources{std::make_shared<CFixedFont>()};
    auto fonts = std::make_shared<CFontRenderer>(std::make_shared<CSurfaceFactory>(), sources);
    text = std::make_unique<CTextRenderer>(fonts, std::make_shared<CLayerFactory>(), CHARSET_UTF8);
    auto& p = text->GetProperty();
    p.face = p.rubyface = "fixed";
    p.size = 10;
    p.rubysize = 10;
  }
  // The registry is a process-wide singleton, so tweens started by ApplyShowTweens or ClearPage
  // would otherwise outlive the test.
  void TearDown() override { CTweenRegistry::GetInstance().DeleteAllTweens(); }

  // "line:x" of every base glyph in text order.
  std::vector<std::string> Places() {
    // Ruby glyphs are skipped, so the list holds base characters only; a newline yields no entry,
    // as the "newline" case shows.
    std::vector<std::string> out;
    for (const auto& g : text->GetGlyphPlaces())
      if (!g.ruby) out.push_back(std::to_string(g.line) + ":" + std::to_string(g.x));
    return out;
  }
};

using Strings = std::vector<std::string>;

TEST_F(LayoutTest, LineBreakingCases) {
  struct Case {
    const char* name;
    int width;
    bool hung;
    const char* text;
    Strings places;
  } cases[] = {
      {"English word moves whole", 50, true, "abcd efghij", {"0:0", "0:5", "0:10", "0:15", "0:20", "1:0", "1:5", "1:10", "1:15", "1:20", "1:25"}},
      {"full stop hangs", 30, true, "あいう。", {"0:0", "0:10", "0:20", "0:30"}},
      {"full stop pulls a character down without hanging", 30, false, "あいう。", {"0:0", "0:10", "1:0", "1:10"}},
      {"a second mark pushes out instead of hanging", 30, true, "あいう。、", {"0:0", "0:10", "1:0", "1:10", "1:20"}},
      {"opening bracket goes with the next character", 30, true, "あい「う", {"0:0", "0:10", "1:0", "1:10"}},
      {"newline suppresses the head rule", 30, true, "あ\n、い", {"0:0", "1:0", "1:10"}},
      {"comma after a full line hangs", 30, true, "あいう、え", {"0:0", "0:10", "0:20", "0:30", "1:0"}},
  };
  for (const Case& c : cases) {
    // Each case starts on an empty page with the fixture's font settings.
    SetUp();
    text->GetProperty().width = c.width;
    text->GetProperty().hung = c.hung;
    // AddText reports failure with a negative result, -1 or -2 as the overflow test shows.
    EXPECT_GE(text->AddText(c.text), 0) << c.name;
    EXPECT_EQ(Places(), c.places) << c.name;
  }
}

// Width 40 with two 10-pixel characters leaves 20 spare: center shifts by 10 and right by 20.
// Equalize spreads the spare so the last character ends at 40. With three characters the spare 10
// splits into two gaps of 5, giving 0, 15, 30.
TEST_F(LayoutTest, AlignmentModes) {
  struct Case {
    const char* align;
    const char* text;
    Strings places;
  } cases[] = {
      {"left", "あい", {"0:0", "0:10"}},
      {"center", "あい", {"0:10", "0:20"}},
      {"right", "あい", {"0:20", "0:30"}},
      {"equalize", "あい", {"0:0", "0:30"}},
      {"equalize", "あいう", {"0:0", "0:15", "0:30"}},
      {"equalize", "あ", {"0:0"}},  // one block aligns left
  };
  for (const Case& c : cases) {
    SetUp();
    text->GetProperty().width = 40;
    // Alignment is set through the same string attributes a font tag carries.
    text->GetProperty().LoadAttributes({{"align", c.align}});
    text->AddText(c.text);
    EXPECT_EQ(Places(), c.places) << c.align << " " << c.text;
  }
}

// AddUnit lays out a base string and its ruby as one block. GetGlyphPlaces lists a block's base
// glyphs before its ruby glyphs, and the indexes below rely on that order.
TEST_F(LayoutTest, RubySpreadsOverOrUnderItsBase) {
  // Ruby wider: the base character is centred by the gap rule.
  ASSERT_GE(text->AddUnit("漢", "abcdef"), 0);
  auto places = text->GetGlyphPlaces();
  // One base glyph and six ruby letters. The ruby is 6 × 5 = 30 wide, so the block takes the
  // ruby's width.
  ASSERT_EQ(places.size(), 7u);
  EXPECT_EQ(text->GetLines()[0]->blocks[0]->width, 30);
  EXPECT_EQ(places[0].x, 10);  // gap (30 - 10) / 2
  EXPECT_EQ(places[1].x, 0);
  EXPECT_EQ(places[6].x, 25);
  EXPECT_EQ(places[0].y, 10);  // below the ruby row
  EXPECT_EQ(places[1].y, 0);

  // Ruby narrower: gap (20 - 5) / 2 = 7.5 floors to 7.
  SetUp();
  // The base 漢字 is 20 wide and the ruby "a" is 5, so the block keeps the base width, and places[2]
  // is the ruby letter.
  ASSERT_GE(text->AddUnit("漢字", "a"), 0);
  places = text->GetGlyphPlaces();
  EXPECT_EQ(text->GetLines()[0]->blocks[0]->width, 20);
  EXPECT_EQ(places[2].x, 7);
  EXPECT_EQ(places[1].x, 10);

  // Kerning after the last character does not count in the comparison.
  SetUp();
  text->GetProperty().kerning = 2;
  ASSERT_GE(text->AddUnit("漢", "ab"), 0);
  // 12 is the base advance 10 plus the kerning 2; the ruby width plays no part.
  EXPECT_EQ(text->GetLines()[0]->blocks[0]->width, 12);
}

// Two kinds of failure: -1 for a unit that no line can hold, and -2 when the page is full. In
// both, failedAt receives the byte offset where adding stopped, and the characters before it stay
// placed.
TEST_F(LayoutTest, RejectionsAndOverflow) {
  text->GetProperty().width = 20;
  std::size_t failedAt = 99;
  // a, b and the space take 15 of the 20 pixels; "abcdefgh" needs 40, more than a whole line, so
  // the call fails at byte 3.
  EXPECT_EQ(text->AddText("ab abcdefgh", &failedAt), -1);
  EXPECT_EQ(failedAt, 3u);
  EXPECT_EQ(text->GetCharCount(), 3);

  SetUp();
  text->GetProperty().width = 30;
  text->GetProperty().height = 40;  // two lines of 20
  failedAt = 0;
  // Three characters fit each 30-pixel line and two lines fit in 40, so six characters are kept.
  EXPECT_EQ(text->AddText("あいうえおかきくけ", &failedAt), -2);
  EXPECT_EQ(failedAt, 18u);  // the seventh character, three bytes each
  EXPECT_EQ(text->GetCharCount(), 6);
  EXPECT_EQ(text->GetCurrentLine(), 2);
  EXPECT_EQ(text->GetTextHeight(), 40);
  EXPECT_EQ(text->GetMaxLineWidth(), 30);

  // ClearPage without steps resets the character count and the current line, and the same renderer
  // accepts text again.
  text->ClearPage();
  EXPECT_EQ(text->GetCharCount(), 0);
  EXPECT_EQ(text->GetCurrentLine(), 0);
  EXPECT_EQ(text->AddText("か"), 1);
}

// Layout computes anchors once all text is in. The area center is (10, 20), from the widest line
// of 20 and the height of 40, and each line and block receives that point in its own coordinates.
TEST_F(LayoutTest, LayoutAnchorsAndVerticalLines) {
  auto& p = text->GetProperty();
  p.left = 5;
  p.top = 7;
  p.width = 100;
  text->AddText("あい\nう");
  text->Layout();
  EXPECT_EQ(p.entireanchorx, 10);  // left: half of the widest line
  EXPECT_EQ(p.entireanchory, 20);  // half of two lines of 20
  const auto& lines = text->GetLines();
  // Top 7 plus the 20-pixel height of the first line.
  EXPECT_EQ(lines[1]->GetTop(), 27);
  EXPECT_EQ(lines[1]->GetAnchorY(), -20);  // the text-area origin in line coordinates
  EXPECT_EQ(lines[1]->blocks[0]->GetAnchorX(), 10);
  EXPECT_EQ(lines[1]->blocks[0]->GetAnchorY(), 0);
  EXPECT_EQ(lines[0]->GetRotate(), 0);

  SetUp();
  text->GetProperty().vertical = true;
  text->GetProperty().LoadAttributes({{"align", "right"}});
  text->AddText("あ\nい");
  text->Layout();
  // Vertical text rotates each line by 90 degrees.
  EXPECT_EQ(text->GetLines()[0]->GetRotate(), 90);
  EXPECT_EQ(text->GetProperty().entireanchorx, 640 - 5);
}

// AttachGlyph hangs a click-wait layer after the last character, or on the line itself when the
// page is empty. Each call moves the layer off whatever held it before.
TEST_F(LayoutTest, ClickWaitGlyphFollowsTheText) {
  auto glyph = std::make_shared<CLayer>();
  auto surface = std::make_shared<CSurface>();
  surface->Create(10, 10, PIXELFORMAT_A8R8G8B8, 0);
  glyph->SetSurface(surface);
  text->GetProperty().width = 30;
  text->AttachGlyph(glyph);
  EXPECT_EQ(text->GetLines()[0]->attached, glyph);

  text->AddText("あい");
  text->AttachGlyph(glyph);
  EXPECT_EQ(text->GetLines()[0]->attached, nullptr);
  EXPECT_EQ(text->GetLines()[0]->blocks[1]->attached, glyph);
  // The layer's left is the right edge of the block it follows; here that is the block width, 10.
  EXPECT_EQ(glyph->GetLeft(), 10);

  // A full line with hanging off: the glyph starts the next row.
  text->GetProperty().hung = false;
  text->AddText("う");
  text->AttachGlyph(glyph);
  EXPECT_EQ(text->GetLines()[0]->blocks[0]->attached, glyph);
  EXPECT_EQ(glyph->GetLeft(), 0);
  EXPECT_EQ(glyph->GetTop(), 20);
  text->AttachGlyph(nullptr);
  EXPECT_EQ(text->GetLines()[0]->blocks[0]->attached, nullptr);
}

// Fade uses msec 100 and delay 50, so character 0 runs from 0 to 100 ms and character 1 from 50 to
// 150 ms after the first update.
TEST_F(LayoutTest, ShowTweensPerCharacterAndPerBlock) {
  text->AddText("あい");
  CTextRenderer::CTweenInfo fade;
  fade.param = CTextRenderer::CTweenInfo::PARAM_ALPHA;
  fade.diff = -255;
  fade.msec = 100;
  fade.delay = 50;
  text->ApplyShowTweens({fade}, false);
  const auto& blocks = text->GetLines()[0]->blocks;
  auto& registry = CTweenRegistry::GetInstance();
  EXPECT_EQ(blocks[0]->base[0]->alpha, 0);  // starts at value + diff
  // Timing counts from the first update at 1000, so 1100 ends the first character's 100 ms.
  registry.UpdateTweens(1000);
  registry.UpdateTweens(1100);
  EXPECT_EQ(blocks[0]->base[0]->alpha, 255);
  EXPECT_LT(blocks[1]->base[0]->alpha, 255);  // 50 ms later
  EXPECT_FALSE(text->IsShowDone());
  registry.UpdateTweens(1150);
  EXPECT_TRUE(text->IsShowDone());

  // Continuing: only characters added since are animated; the block step moves
  // the whole block.
  text->AddText("う");
  CTextRenderer::CTweenInfo slide;
  slide.param = CTextRenderer::CTweenInfo::PARAM_LEFT;
  slide.entire = true;
  slide.diff = 30;
  slide.msec = 100;
  slide.out = true;
  text->ApplyShowTweens({slide}, true);
  registry.UpdateTweens(2000);
  registry.UpdateTweens(2050);
  EXPECT_EQ(blocks[0]->dx, 0);
  // An entire step moves the whole block through dx; halfway through its 100 ms the new block has
  // moved 15 of 30, while the older block is left alone.
  EXPECT_EQ(blocks[2]->dx, 15);
  // FinishShowTweens jumps the running tweens to their end values, so the show counts as done at
  // once.
  text->FinishShowTweens();
  EXPECT_EQ(blocks[2]->dx, 30);
  EXPECT_TRUE(text->IsShowDone());
}

// ClearPage with hide steps moves the old lines into the fading list and empties the page at once.
// A later plain ClearPage drops the fading lines.
TEST_F(LayoutTest, ClearPageWithHideStepsKeepsTheOldPageFading) {
  text->AddText("あい");
  CTextRenderer::CTweenInfo fade;
  fade.diff = -255;
  fade.msec = 100;
  fade.out = true;
  text->ClearPage({fade});
  ASSERT_EQ(text->GetFadingLines().size(), 1u);
  EXPECT_FALSE(text->IsHideDone());
  EXPECT_EQ(text->GetCharCount(), 0);
  auto& registry = CTweenRegistry::GetInstance();
  // Time 0 starts the 100 ms fade, and time 100 ends it at alpha 0.
  registry.UpdateTweens(0);
  registry.UpdateTweens(100);
  EXPECT_TRUE(text->IsHideDone());
  EXPECT_EQ(text->GetFadingLines()[0]->blocks[0]->base[0]->alpha, 0);
  text->AddText("う");
  text->ClearPage();
  EXPECT_TRUE(text->GetFadingLines().empty());
}

// LoadAttributes parses tag-style strings. Size 300 clamps to 44, style tokens add bits to the
// existing ones and unknown tokens are ignored, colors take hex with or without 0x, and an unknown
// layermode falls back to 0.
TEST(TextProperty, AttributesTextFormAndRecord) {
  CFontProperty p(CHARSET_UTF8);
  EXPECT_EQ(p.face, "ＭＳ ゴシック");
  p.style = STYLE_ITALIC;
  p.LoadAttributes({{"size", "300"}, {"style", "bold, nonsense"}, {"color", "ff0000"}, {"shadowcolor", "0x12"},
                    {"xscale", "150"}, {"layermode", "bogus"}, {"align", "center"}, {"vertical", "1"}});
  EXPECT_EQ(p.size, 44);
  EXPECT_EQ(p.style, STYLE_ITALIC | STYLE_BOLD);
  EXPECT_EQ(p.color, 0xFF0000u);
  EXPECT_EQ(p.shadowcolor, 0x12u);
  // Scales are 16.16 fixed point: 150 percent is 1.5 × 0x10000 = 0x18000.
  EXPECT_EQ(p.xscale, 0x18000);
  EXPECT_EQ(p.layermode, 0);
  EXPECT_EQ(p.align, ALIGN_CENTER);
  p.LoadAttributes({{"style", "outline_shadow"}});
  // The text form writes every field as a name,value pair, and escapes the commas inside the style
  // list with backslashes.
  EXPECT_EQ(p.ToText(),
            "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
            "alpha,255,rotate,0,size,44,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,"
            "entirexscale,100,entireyscale,100,xscale,150,yscale,100,color,0xFF0000,shadowcolor,0x12,outlinecolor,0x0,"
            "face,ＭＳ ゴシック,rubyface,ＭＳ ゴシック,anchorcenter,1,visible,1,vertical,1,hung,1,layermode,normal,"
            "align,center,style,shadow\\,outline\\,bold\\,italic");

  CFontProperty back(CHARSET_SJIS);
  // 33 equals the number of fields in the text form above. The copy starts with another charset,
  // yet compares equal after the round trip.
  EXPECT_EQ(testing::RoundTrip(p, back), 33u);
  EXPECT_TRUE(back == p);
}

}  // namespace
}  // namespace virelle
