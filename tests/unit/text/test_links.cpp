/*
 * Checks CLinkableTextRenderer's links. Characters added between OpenLink and CloseLink get
 * highlight layers, the tests call their rollover, rollout and click callbacks directly, and
 * UpdateLinks then acts on them. A click disables every link until EnableLinks is called, and
 * ClearPage or Layout end the link state. Tweens are driven through the global registry with
 * explicit time stamps.
 */
#include <gtest/gtest.h>

#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/Tween.h"
#include "FontFixture.h"
#include "text/CLinkableTextRenderer.h"

namespace virelle {
namespace {

using testing::CBoxFont;

// spacemiddle 2 shows up in each highlight, which is 2 taller than the character and starts 2
// above it.
struct LinkTest : ::testing::Test {
  std::unique_ptr<CLinkableTextRenderer> text;
  int runs = 0;
  void SetUp() override {
    CFontRenderer::ClearCaches();
    auto fonts = std::make_shared<CFontRenderer>(std::make_shared<CSurfaceFactory>(),
                                                 std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()});
    text = std::make_unique<CLinkableTextRenderer>(fonts, std::make_shared<CLayerFactory>(),
                                                   std::make_shared<CSurfaceFactory>(), CHARSET_UTF8);
    text->GetProperty().size = 10;
    text->GetProperty().spacemiddle = 2;
  }
  void TearDown() override { CTweenRegistry::GetInstance().DeleteAllTweens(); }
};

// Link 0 holds b and c, link 1 holds d, and a and e belong to no link.
TEST_F(LinkTest, ClickDisablesEveryLinkThenRunsTheHandler) {
  text->AddText("a");
  text->OpenLink([this] { ++runs; });
  text->AddText("bc");
  text->CloseLink();
  text->OpenLink([] {});
  text->AddText("d");
  text->CloseLink();
  text->AddText("e");
  const auto& links = text->GetLinks();
  ASSERT_EQ(links.size(), 2u);
  ASSERT_EQ(links[0]->chars.size(), 2u);
  auto& b = *links[0]->chars[0];
  ASSERT_TRUE(b.highlight);
  EXPECT_EQ(b.highlight->GetWidth(), 10);
  EXPECT_EQ(b.highlight->GetHeight(), 10 + 2);
  EXPECT_EQ(b.highlight->GetTop(), -2);
  EXPECT_EQ(b.highlight->GetLayerMode(), LAYERMODE_ADD);

  // Hovering starts the pulse; leaving lets it run back once and end.
  b.highlight->GetOnRollover()();
  // UpdateLinks runs after each callback so the hover, rollout or click takes effect.
  text->UpdateLinks();
  auto& registry = CTweenRegistry::GetInstance();
  registry.UpdateTweens(0);
  registry.UpdateTweens(250);
  EXPECT_EQ(b.highlight->GetAlpha(), 64);
  EXPECT_EQ(links[0]->chars[1]->highlight->GetAlpha(), 64);  // the whole link lights up
  b.highlight->GetOnRollout()();
  text->UpdateLinks();
  // After rollout the pulse runs back once, and by 1001 it has ended at alpha 0.
  registry.UpdateTweens(500);
  registry.UpdateTweens(1000);
  registry.UpdateTweens(1001);
  EXPECT_EQ(b.highlight->GetAlpha(), 0);

  // A click on any character of link 0 runs its handler once and clears the click callback of
  // every link.
  links[0]->chars[1]->highlight->GetOnClick()();
  text->UpdateLinks();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(text->GetLinksEnabled());
  EXPECT_FALSE(static_cast<bool>(links[1]->chars[0]->highlight->GetOnClick()));
  text->EnableLinks();
  EXPECT_TRUE(static_cast<bool>(links[1]->chars[0]->highlight->GetOnClick()));

  text->ClearPage();
  EXPECT_TRUE(text->GetLinks().empty());
  EXPECT_FALSE(text->IsLinkOpen());
}

// Layout ends an open link, so c, added afterwards, stays outside it.
TEST_F(LinkTest, LayoutClosesAnOpenLink) {
  text->OpenLink([] {});
  text->AddText("ab");
  text->Layout();
  EXPECT_FALSE(text->IsLinkOpen());
  text->AddText("c");
  EXPECT_EQ(text->GetLinks()[0]->chars.size(), 2u);
}

}  // namespace
}  // namespace virelle
