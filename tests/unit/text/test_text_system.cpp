// The message tags and the message output, driven through the interpreter with
// the IPA Gothic font served as a game file.
#include "../interpreter/ScriptFixture.h"
#include "FontFixture.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerEvents.h"
#include "graphics/CMatrix2D.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/Tween.h"
#include "text/CTextSystem.h"

namespace virelle {
namespace {

// Each test boots a script with message layer m in the IPA gothic font, then reads results from
// the layer, script variables and log lines.
class TextSystem : public test::ScriptFixture {
 protected:
  // Boots `main` with a message layer "m" whose text area is `area` (font tag
  // attributes) in IPA Gothic.
  void StartText(const std::string& main, const std::string& area = "width=\"200\" height=\"100\"") {
    // Tweens and the charset variable are global, so they are reset before each boot. The area
    // attributes are spliced into the fontdefault tag, so they can also set font values such as
    // rubysize.
    CTweenRegistry::GetInstance().DeleteAllTweens();
    CDynamicVariables::GetInstance().SetString("ini.Charset", "UTF-8");
    auto fonts = std::make_shared<testing::CMemoryFiles>();
    fonts->Put("ipag.ttf", testing::ReadFileBytes(testing::kGothicFile));
    context.layerFactory = std::make_shared<CLayerFactory>();
    context.surfaceFactory = std::make_shared<CSurfaceFactory>();
    context.loaders = std::make_shared<CGraphicLoaders>([](const std::string&, std::vector<std::uint8_t>&) { return true; });
    context.loaders->AddLoader(std::make_unique<CPng>());
    context.root = std::make_shared<CKelLayer>();
    files["main.iet"] = "[&linetag allow=\"0\"]\n[fontdefault face=\"ipag.ttf\" rubyface=\"ipag.ttf\" size=\"10\" rubysize=\"6\" " +
                        area + "]\n[chgmsg id=\"m\"]\n" + main;
    Start(3);
    text = RegisterTextTags(*script, context, fonts);
    script->Services().message = text.get();
    text->Reset();
  }
  void TearDown() override {
    CTweenRegistry::GetInstance().DeleteAllTweens();
    // The charset lives in a global variable; clearing it keeps UTF-8 from reaching later tests.
    CDynamicVariables::GetInstance().SetString("ini.Charset", "");
    ScriptFixture::TearDown();
  }
  CMessageLayer& Layer(const std::string& id = "m") { return *text->FindLayer(id); }
  // Returns the log lines that contain part, in order.
  std::vector<std::string> LogWith(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
  }

  CGraphicsContext context;
  std::shared_ptr<CTextSystem> text;
};

TEST_F(TextSystem, FontStackPushesPopsAndReplaces) {
  struct Case {
    const char* tags;
    int size;           // the renderer's size afterwards
    std::size_t depth;  // the font stack's depth afterwards
    bool unmatched;     // a "/font" found nothing to pop
  };
  // Depth counts the base entry: two pushes and one pop leave depth 2 at size 30. stack="0"
  // replaces the top entry instead of pushing, so the next /font either finds nothing or pops the
  // replaced entry back to 10. Size 300 clamps to 44, and fontinit returns to the default at depth
  // 1.
  const Case cases[] = {
      {"[font size=\"30\"][font size=\"40\"][/font]", 30, 2, false},
      {"[font][/font]", 10, 1, false},
      {"[/font]", 10, 1, true},
      {"[font size=\"30\" stack=\"0\"][/font]", 30, 1, true},
      {"[font size=\"30\"][font size=\"40\" stack=\"0\"][/font]", 10, 1, false},
      {"[font size=\"300\"]", 44, 2, false},
      {"[font size=\"30\"][fontinit]", 10, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    // The log is cleared so each case counts only its own message.
    log.clear();
    StartText(std::string(c.tags) + "\n[stop]\n");
    Frame();
    EXPECT_EQ(Layer().GetRenderer().GetProperty().size, c.size);
    EXPECT_EQ(Layer().FontStack().size(), c.depth);
    EXPECT_EQ(LogWith("[/font] 対になるfontタグが見つかりません。").size(), c.unmatched ? 1u : 0u);
  }
  // Style bits only add.
  StartText("[font style=\"bold\"][font style=\"italic\"]\n[stop]\n");
  Frame();
  EXPECT_EQ(Layer().GetRenderer().GetProperty().style, STYLE_BOLD | STYLE_ITALIC);
}

// The nested ruby tag is rejected and logged, so the first /ruby closes the outer group and the
// second finds nothing. 漢字 with かんじ becomes one block and の a second block.
TEST_F(TextSystem, RubyGroupsBecomeOneBlockAndUnmatchedTagsOnlyLog) {
  StartText(
      "[ruby text=\"かんじ\"]漢[ruby text=\"x\"]字[/ruby][/ruby]の\n"
      "[stop]\n");
  Frame();
  EXPECT_EQ(LogWith("[ruby] rubyタグは二重にできません。").size(), 1u);
  EXPECT_EQ(LogWith("[/ruby] 対になるrubyタグが見つかりません。").size(), 1u);
  int base = 0, ruby = 0;
  for (const auto& g : Layer().GetRenderer().GetGlyphPlaces()) (g.ruby ? ruby : base) += 1;
  EXPECT_EQ(base, 3);  // 漢, 字, の
  EXPECT_EQ(ruby, 3);  // かんじ
  ASSERT_EQ(Layer().GetRenderer().GetLines()[0]->blocks.size(), 2u);
  // The tags of the message: the nested "ruby" and the unmatched "/ruby" are not among them.
  std::vector<std::string> recorded;
  for (const auto& tag : Layer().MessageTags()) recorded.push_back(ScriptBlockToText(*tag));
  EXPECT_EQ(recorded, (std::vector<std::string>{"ruby,text,かんじ", "\\\\,漢", "\\\\,字", "/ruby", "\\\\,の"}));
}

// Layer ids form a stack: m from the boot script, then b, then the automatic id 1. The pops return
// to b, then m, then an empty id, and the fourth /chgmsg has nothing left, so it logs with the
// empty current id.
TEST_F(TextSystem, ChgmsgKeepsAStackOfIds) {
  StartText(
      "[chgmsg id=\"b\"]\n[chgmsg]\n[/chgmsg]\n[var name=\"t.after\" data=\"$s.current_message_layer\"]\n"
      "[/chgmsg]\n[/chgmsg]\n[/chgmsg]\n[stop]\n");
  Frame();
  EXPECT_EQ(Var("t.after"), "b");
  EXPECT_EQ(Var("s.current_message_layer"), "");
  EXPECT_EQ(script->CurrentMessageLayer(), "");
  EXPECT_NE(text->FindLayer("1"), nullptr);  // the automatic id
  EXPECT_EQ(LogWith("メッセージレイヤーが 1 に変更されました。").size(), 1u);
  EXPECT_EQ(LogWith("[/chgmsg] メッセージレイヤーが b に変更されました。").size(), 1u);
  EXPECT_EQ(LogWith("[/chgmsg] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。").size(), 1u);
}

// xscale diff 50 is stored as 0x8000, half of 0x10000 in 16.16 fixed point, and easeout_cubic as
// ease 5. Hide on entirealpha becomes an entire alpha step marked out. Mode init empties the in
// list, and the unknown mode adds nothing to out.
TEST_F(TextSystem, ScetweenBuildsAndEmptiesStepLists) {
  StartText(
      "[scetween mode=\"add\" type=\"show\" param=\"xscale\" diff=\"50\" msec=\"300\" ease=\"easeout_cubic\"]\n"
      "[scetween mode=\"add\" type=\"hide\" param=\"entirealpha\" diff=\"-255\" delay=\"20\" randomdelay=\"1\"]\n"
      "[scetween mode=\"add\" type=\"in\" param=\"nothing\"]\n"
      "[scetween mode=\"add\" type=\"in\" param=\"top\" diff=\"8\"]\n"
      "[scetween mode=\"init\" type=\"in\"]\n"
      "[scetween mode=\"other\" type=\"out\" param=\"top\"]\n"
      "[stop]\n");
  Frame();
  const auto& show = Layer().GetSteps(STEPS_SHOW);
  ASSERT_EQ(show.size(), 1u);
  EXPECT_EQ(show[0].diff, 0x8000);
  EXPECT_EQ(show[0].ease, 5);
  EXPECT_FALSE(show[0].out);
  const auto& hide = Layer().GetSteps(STEPS_HIDE);
  ASSERT_EQ(hide.size(), 1u);
  EXPECT_TRUE(hide[0].entire && hide[0].out && hide[0].randomdelay);
  EXPECT_EQ(hide[0].param, CTextRenderer::CTweenInfo::PARAM_ALPHA);
  EXPECT_TRUE(Layer().GetSteps(STEPS_IN).empty());
  EXPECT_TRUE(Layer().GetSteps(STEPS_OUT).empty());
}

TEST_F(TextSystem, OverflowingTwiceWaitsForTwoClicksAndKeepsEveryCharacter) {
  // About ten full-width characters a line, one line a page.
  const std::string line = "あいうえおかきくけこ";
  // 29 characters of 10 pixels: ten fit each 100-pixel line and height 15 holds a single line, so
  // the pages hold 10, 10 and 9 characters.
  const std::string all = line + line + line.substr(0, 9);
  StartText(all + "\n[var name=\"t.done\" data=\"1\"]\n[stop]\n", "width=\"100\" height=\"15\" rubysize=\"0\"");
  Frame();
  std::vector<std::string> pages;
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(State(), CMainScript::kClickWait) << page;
    EXPECT_GT(Layer().GetRenderer().GetCharCount(), 0);
    // substr(3) drops the three-character text-block prefix that the text form writes before the
    // characters.
    pages.push_back(ScriptBlockToText(*Layer().MessageTags().back()).substr(3));
    Press(0x01);
  }
  EXPECT_EQ(Var("t.done"), "1");
  EXPECT_EQ(Var("s.overflowed"), "1");
  pages.push_back(ScriptBlockToText(*Layer().MessageTags().back()).substr(3));
  EXPECT_EQ(pages[0] + pages[1] + pages[2], all);
  const auto lines = LogWith("メッセージレイヤーがあふれました。");
  ASSERT_EQ(lines.size(), 2u);
  // The first overflow logs everything not yet placed; the second logs only the last page.
  EXPECT_NE(lines[0].find("(" + all.substr(pages[0].size()) + ")"), std::string::npos);
  EXPECT_NE(lines[1].find("(" + pages[2] + ")"), std::string::npos);
}

// "Internationalization" is 20 × 5 = 100 pixels against a width of 30, and a height of 5 is lower
// than one line. Each unit is skipped with one log line naming it.
TEST_F(TextSystem, UnitsThatFitNoLineOrNoPageAreDroppedWithALogLine) {
  struct Case {
    const char* area;
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"width=\"30\" height=\"100\"", "ab Internationalization cd", "(Internationalization)"},
      {"width=\"100\" height=\"5\"", "あ", "(あ)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log.clear();
    StartText(std::string(c.text) + "\n[stop]\n", c.area);
    Frame();
    Frame();
    EXPECT_EQ(State(), CMainScript::kStopped);  // no automatic page break
    const auto lines = LogWith("このシナリオブロックは単体で一行に収まらないため無視されます。");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos);
  }
}

TEST_F(TextSystem, ALinkClickDisablesTheLinksAndRunsItsHandlerUntilLinkenable) {
  StartText(
      "[link label=\"there\" handler=\"rt\"]東へ[/link] [link label=\"nowhere\"]西[/link]\n[stop]\n"
      "*there\n[var name=\"t.went\" data=\"east\"]\n[stop]\n[linkenable]\n[stop]\n");
  Frame();
  CLinkableTextRenderer& r = Layer().GetRenderer();
  ASSERT_EQ(r.GetLinks().size(), 2u);
  text->UpdateLayers(CMatrix2D());
  // The pointer over the first character of the first link, then a click there.
  const auto first = r.GetGlyphPlaces()[0];
  const int x = first.x + 2, y = first.y + 8;
  // Each dispatch sets the pointer, updates the layers, runs the posted event callbacks and then
  // calls UpdateLinks.
  auto dispatch = [&](bool pushed) {
    CLayerEvents::SetPointer({x, y, pushed, pushed});
    text->UpdateLayers(CMatrix2D());
    CLayerEvents::RunPosted();
    text->UpdateLinks();
  };
  dispatch(false);
  EXPECT_TRUE(r.GetLinks()[0]->hovered);
  dispatch(true);
  EXPECT_FALSE(r.GetLinksEnabled());
  for (const auto& link : r.GetLinks())
    for (const auto& c : link->chars) EXPECT_FALSE(c->highlight->GetOnClick());
  // The next frame follows the jump to *there, which sets t.went before stopping.
  Frame();
  EXPECT_EQ(Var("t.went"), "east");
  EXPECT_EQ(r.GetCurrentLine(), 1);  // the "rt" named by "handler" ran after the jump
  // Resuming reaches linkenable, which gives every link its click callback back.
  script->Resume();
  Frame();
  EXPECT_TRUE(r.GetLinksEnabled());
  EXPECT_TRUE(r.GetLinks()[0]->chars[0]->highlight->GetOnClick());
}

TEST_F(TextSystem, RpWritesTheBacklogAndStartsANewMessage) {
  // Each rp ends the current message. After the last rp the tag list is empty, while size 12, set
  // before 一, carries into the new message's start property.
  StartText(
      "[font size=\"12\"]一[rp backlog=\"0\"]二[rp]三[rp backlog=\"1\"]\n"
      "[var name=\"t.tags\" system=\"get_message_tags\" id=\"m\" allfont=\"1\"]\n[stop]\n");
  Frame();
  // Only the explicit "backlog" page is written while the default is off.
  ASSERT_EQ(text->BackLog().GetSize(), 1u);
  EXPECT_EQ(ScriptBlockToText(*text->BackLog().GetTags(0).front()), "\\\\,三");
  EXPECT_TRUE(Layer().MessageTags().empty());
  EXPECT_EQ(Layer().StartProperty().size, 12);
  EXPECT_EQ(Var("t.tags.size"), "2");
  // The first entry is the font property's text form.
  EXPECT_EQ(Var("t.tags.0").rfind("font,left,0,", 0), 0u);
}

TEST_F(TextSystem, ClickWaitGlyphsShowAtTheirPlaceOrFollowTheText) {
  // The first glyph tag gives fixed places to the normal wait layer g and the page-wait layer p;
  // the second makes g follow the text instead.
  StartText(
      "[glyph layer=\"g\" left=\"5\" top=\"6\" rplayer=\"p\" rpleft=\"7\" rptop=\"8\"]あ@\n"
      "[glyph layer=\"g\" homing=\"1\"]い@\n[stop]\n");
  auto image = std::make_shared<CSurface>();
  image->Create(4, 3, PIXELFORMAT_X8R8G8B8, 0);
  // g and p are added to the tree after boot, each showing a 4×3 image.
  for (const char* id : {"g", "p"}) {
    auto layer = std::make_shared<CLayer>();
    layer->SetSurface(image);
    context.root->SetChild(id, std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer)));
  }
  context.root->Flip();
  auto g = context.root->Find("g");
  auto p = context.root->Find("p");
  Frame();
  EXPECT_FALSE(g->GetVisible());  // hidden until a click wait shows it
  EXPECT_FALSE(p->GetVisible());
  Frame();
  ASSERT_TRUE(text->IsClickGlyphShown());
  EXPECT_TRUE(g->GetVisible());
  EXPECT_EQ(g->GetLeft(), 5);
  EXPECT_EQ(g->GetTop(), 6);
  EXPECT_FALSE(p->GetVisible());
  text->ShowClickGlyph(true);  // the glyph of the wait before a new page
  EXPECT_FALSE(g->GetVisible());
  EXPECT_TRUE(p->GetVisible());
  EXPECT_EQ(p->GetLeft(), 7);
  EXPECT_EQ(p->GetTop(), 8);
  Press(0x01);
  EXPECT_FALSE(p->GetVisible());
  // Homing: the layer stays hidden in the tree and the text draws it after "い".
  Frame();
  ASSERT_TRUE(text->IsClickGlyphShown());
  EXPECT_FALSE(g->GetVisible());
  const auto& line = Layer().GetRenderer().GetLines()[0];
  ASSERT_TRUE(line->blocks.back()->attached);
  EXPECT_EQ(line->blocks.back()->attached->GetWidth(), 4);
  // The attached glyph's left equals the width of the last block, so it sits at that block's right
  // edge.
  EXPECT_EQ(line->blocks.back()->attached->GetLeft(), line->blocks.back()->width);
  Press(0x01);
  EXPECT_FALSE(line->blocks.back()->attached);
  EXPECT_FALSE(g->GetVisible());
}

TEST_F(TextSystem, InStepsAnimateNewTextUntilAClickCompletesIt) {
  // Each character fades in over 500 ms, starting 100 ms after the previous one, so the display is
  // still running after the first frames.
  StartText(
      "[scetween mode=\"add\" type=\"in\" param=\"alpha\" diff=\"-255\" msec=\"500\" delay=\"100\"]"
      "あいう@\n[stop]\n");
  Frame();
  ASSERT_EQ(State(), CMainScript::kClickWait);
  EXPECT_FALSE(text->IsDisplayFinished());
  Frame();
  EXPECT_FALSE(text->IsClickGlyphShown());
  Frame({0x01});  // the first click completes the display; the wait goes on
  EXPECT_TRUE(text->IsDisplayFinished());
  EXPECT_EQ(State(), CMainScript::kClickWait);
  // s.clickskip is 1 after a click that completed the display.
  EXPECT_EQ(Var("s.clickskip"), "1");
  EXPECT_TRUE(text->IsClickGlyphShown());
  Frame();
  Press(0x01);
  EXPECT_EQ(State(), CMainScript::kStopped);
  // Hiding the message layer and showing it again.
  text->Hide();
  EXPECT_FALSE(Layer().GetRenderer().GetVisible());
  text->Show();
  EXPECT_TRUE(Layer().GetRenderer().GetVisible());
}

// Text starts with a doubled backslash, a label with *, an error with a backtick, and a tag with
// its name. Commas inside values get a backslash. Tag attributes are written with file before
// label, although label was given first.
TEST(ScriptBlockText, TypePrefixesNamesAndEscapedCommas) {
  struct Case {
    CScriptBlock block;
    const char* text;
  };
  const Case cases[] = {
      {CScriptBlock(CScriptBlock::TYPE_TEXT, 1, "a,b"), "\\\\,a\\,b"},
      {CScriptBlock(CScriptBlock::TYPE_LABEL, 1, "top"), "*,top"},
      {CScriptBlock(CScriptBlock::TYPE_ERROR, 1, "bad"), "`,bad"},
      {CScriptBlock(CScriptBlock::TYPE_TAG, 1, "link", {{"label", "x,y"}, {"file", "a.iet"}}),
       "link,file,a.iet,label,x\\,y"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptBlockToText(c.block), c.text);
}

}  // namespace
}  // namespace virelle
