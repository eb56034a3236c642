/*
 * Tests CBackLog, which stores finished message pages as tags with their font stacks, and replays
 * them into a message layer. The tests cover the entry limit, how many font sets a page keeps, the
 * dropping of font tags, replay with scrolling and a save/load round trip. Also tests
 * CMessageLayers: one renderer per layer name, a font stack whose base set cannot be popped, and
 * parsing of tween step attributes. The fixture builds renderers on CBoxFont, so layout works
 * without real glyph pixels.
 */
#include <gtest/gtest.h>

#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/Tween.h"
#include "save/CSerializer.h"
#include "FontFixture.h"
#include "text/CBackLog.h"

namespace virelle {
namespace {

using testing::CBoxFont;

// A text block stores its text as the block name, which the checks read back through
// GetTags(i)[0]->name.
ScriptBlockPtr Text(const std::string& text) { return std::make_shared<CScriptBlock>(CScriptBlock::TYPE_TEXT, 1, text); }
ScriptBlockPtr Tag(const std::string& name, CScriptBlock::Attributes a = {}) {
  return std::make_shared<CScriptBlock>(CScriptBlock::TYPE_TAG, 1, name, std::move(a));
}

CFontProperty Sized(int size) {
  CFontProperty p(CHARSET_UTF8);
  p.size = static_cast<std::uint8_t>(size);
  return p;
}

// Glyph caches are cleared before each test and tweens deleted after, so no state carries between
// tests.
struct BacklogTest : ::testing::Test {
  CMessageLayers layers{[] {
    auto fonts = std::make_shared<CFontRenderer>(std::make_shared<CSurfaceFactory>(),
                                                 std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()});
    return std::make_shared<CLinkableTextRenderer>(fonts, std::make_shared<CLayerFactory>(),
                                                   std::make_shared<CSurfaceFactory>(), CHARSET_UTF8);
  }, CHARSET_UTF8};
  CBackLog backlog;
  void SetUp() override { CFontRenderer::ClearCaches(); }
  void TearDown() override { CTweenRegistry::GetInstance().DeleteAllTweens(); }
};

TEST_F(BacklogTest, EntryRules) {
  // A page made only of tags is not stored.
  backlog.AddEntry({}, {Tag("rt"), Tag("font", {{"size", "30"}})}, true, "");
  EXPECT_EQ(backlog.GetSize(), 0u);  // a page without text
  // Of 150 pages only the newest 101 stay: numbers 49 to 149.
  for (int i = 0; i < 150; ++i) backlog.AddEntry({}, {Text(std::to_string(i))}, true, "");
  ASSERT_EQ(backlog.GetSize(), 101u);
  EXPECT_EQ(backlog.GetTags(0)[0]->name, "49");
  EXPECT_EQ(backlog.GetTags(100)[0]->name, "149");

  // A page closing a font of an earlier page keeps one more property set.
  backlog.Clear();
  // The first page closes a font it did not open, so it keeps two sets, sizes 20 and 30, reaching
  // one set further back. The second page opens and closes its own font and keeps one.
  const std::vector<CFontProperty> stack{Sized(10), Sized(20), Sized(30)};
  backlog.AddEntry(stack, {Text("a"), Tag("/font"), Text("b")}, true, "");
  backlog.AddEntry(stack, {Tag("font"), Text("a"), Tag("/font")}, true, "");
  ASSERT_EQ(backlog.GetFontStack(0).size(), 2u);
  EXPECT_EQ(backlog.GetFontStack(0)[0].size, 20);
  EXPECT_EQ(backlog.GetFontStack(1).size(), 1u);

  // Without include-font the font tags are left out and the stack stays empty.
  auto voice = Text("c");
  // With include-font false, fontinit, font and /font are dropped, leaving the text and rt. The
  // voice file goes into an "annotation" on the first stored tag, which is a copy.
  backlog.AddEntry(stack, {Tag("fontinit"), Tag("font"), voice, Tag("/font"), Tag("rt")}, false, "v01.ogg");
  ASSERT_EQ(backlog.GetTags(2).size(), 2u);
  EXPECT_TRUE(backlog.GetFontStack(2).empty());
  EXPECT_EQ(backlog.GetTags(2)[0]->Get("annotation"), "v01.ogg");
  EXPECT_FALSE(voice->Has("annotation"));  // the page's own block is untouched
}

TEST_F(BacklogTest, ReplayEndsWithTheOuterFontAndScrolls) {
  CMessageLayer& view = layers.Fetch("log");
  const std::vector<CFontProperty> stack{Sized(10), Sized(20), Sized(30)};
  backlog.AddEntry(stack, {Text("ab"), Tag("/font"), Text("c")}, true, "");
  backlog.AddEntry({}, {Text("d"), Tag("rt"), Tag("font", {{"size", "12"}}), Text("e"), Tag("ruby", {{"text", "x"}})},
                   true, "");
  std::vector<std::string> others;
  // Tags the backlog does not draw itself go to this runner; here only "ruby" does.
  backlog.SetTagRunner([&others](const CScriptBlock& tag) { others.push_back(tag.name); });

  ASSERT_FALSE(backlog.Open(&view));
  EXPECT_EQ(backlog.GetIndex(), 1u);
  EXPECT_EQ(view.GetRenderer().GetCurrentLine(), 1);
  EXPECT_EQ(view.GetRenderer().GetProperty().size, 12);
  EXPECT_EQ(others, std::vector<std::string>{"ruby"});

  // Scroll(true) moves to an older page. The older page replays "ab" and "c", 3 characters, and
  // its "/font" restores size 20 with one set left.
  EXPECT_FALSE(backlog.Scroll(true));
  EXPECT_EQ(backlog.GetIndex(), 0u);
  EXPECT_EQ(view.GetRenderer().GetCharCount(), 3);
  EXPECT_EQ(view.GetRenderer().GetProperty().size, 20);  // "/font" popped back to the outer set
  EXPECT_EQ(view.FontStack().size(), 1u);
  // At the oldest page scrolling back still returns false; only scrolling forward past the newest
  // returns true.
  EXPECT_FALSE(backlog.Scroll(true));  // already the oldest
  EXPECT_FALSE(backlog.Scroll(false));
  EXPECT_TRUE(backlog.Scroll(false));  // the newest: the end is reached
  backlog.Close();
  EXPECT_FALSE(backlog.IsOpen());
  EXPECT_EQ(view.GetRenderer().GetCharCount(), 0);
  // Open on an empty backlog fails with true.
  EXPECT_TRUE(CBackLog().Open(&view));  // nothing to show
}

// The record must carry tags, the annotation, font stacks and the step lists.
TEST_F(BacklogTest, RecordRoundTrip) {
  backlog.AddEntry({Sized(16)}, {Text("a"), Tag("rt"), Text("b")}, true, "note");
  CTextRenderer::CTweenInfo step;
  step.diff = -255;
  step.delay = 20;
  backlog.GetSteps(CBackLog::DOWN_OUT).push_back(step);
  CBackLog back;
  testing::RoundTrip(backlog, back);
  ASSERT_EQ(back.GetSize(), 1u);
  EXPECT_EQ(*back.GetTags(0)[2], *backlog.GetTags(0)[2]);
  EXPECT_EQ(back.GetTags(0)[0]->Get("annotation"), "note");
  EXPECT_TRUE(back.GetFontStack(0)[0] == Sized(16));
  ASSERT_EQ(back.GetSteps(CBackLog::DOWN_OUT).size(), 1u);
  EXPECT_EQ(back.GetSteps(CBackLog::DOWN_OUT)[0].delay, 20);
}

// The factory runs once per layer name, since a second Fetch returns the same layer. PopFont
// returns true rather than drop the last set. After popping the set pushed with true, the renderer
// is back at 18, so the set applied with false did not replace the base entry.
TEST(MessageLayers, FontStackStepsAndRegistry) {
  int made = 0;
  CMessageLayers layers([&made] {
    ++made;
    return std::make_shared<CLinkableTextRenderer>(nullptr, nullptr, nullptr, CHARSET_UTF8);
  }, CHARSET_UTF8);
  layers.DefaultProperty().size = 18;
  CMessageLayer& a = layers.Fetch("a");
  EXPECT_EQ(&layers.Fetch("a"), &a);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(a.GetRenderer().GetProperty().size, 18);
  ASSERT_EQ(a.FontStack().size(), 1u);
  EXPECT_TRUE(a.PopFont());  // the last set stays
  a.ApplyFont(Sized(30), false);
  a.ApplyFont(Sized(40), true);
  EXPECT_EQ(a.FontStack().size(), 2u);
  EXPECT_FALSE(a.PopFont());
  EXPECT_EQ(a.GetRenderer().GetProperty().size, 18);
  EXPECT_EQ(layers.NextAutomaticId(), "1");
  EXPECT_EQ(layers.Find("b"), nullptr);

  struct Case {
    CScriptBlock::Attributes attributes;
    int list;
    int param, ease, diff;
    bool entire, out;
  } cases[] = {
      {{{"param", "xscale"}, {"diff", "50"}}, STEPS_SHOW, 3, 0, 0x8000, false, false},
      {{{"param", "entirealpha"}, {"diff", "-255"}, {"ease", "easeout_cubic"}}, STEPS_HIDE, 2, 5, -255, true, true},
      {{{"param", "top"}, {"ease", "easeinout_bounce"}}, STEPS_BACKLOG_UP_IN, 1, 30, 0, false, false},
  };
  // Each attribute set is parsed into a step for the given list, and every field is compared.
  for (const Case& c : cases) {
    CTextRenderer::CTweenInfo step;
    ASSERT_FALSE(MakeTweenStep(c.attributes, c.list, step));
    EXPECT_EQ(step.param, c.param);
    EXPECT_EQ(step.ease, c.ease);
    EXPECT_EQ(step.diff, c.diff);
    EXPECT_EQ(step.entire, c.entire);
    EXPECT_EQ(step.out, c.out);
  }
  CTextRenderer::CTweenInfo step;
  // "color" is not a parameter MakeTweenStep accepts, and an unknown list name gives −1.
  EXPECT_TRUE(MakeTweenStep({{"param", "color"}}, STEPS_IN, step));
  EXPECT_EQ(StepListFromName("backlog_down_out"), STEPS_BACKLOG_DOWN_OUT);
  EXPECT_EQ(StepListFromName("sideways"), -1);
}

}  // namespace
}  // namespace virelle
