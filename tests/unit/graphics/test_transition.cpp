/*
 * Checks tag-history merging, the rule mask ramp and cross-fades drawn by the software renderer.
 * Scene sets up a 4x2 screen with one red layer that is staged but not yet shown. Its Frame clears
 * the screen, draws the root and then, while a transition is active, its step. The tween registry
 * drives the fade, so each fade test deletes all tweens at its start and end.
 */
#include <gtest/gtest.h>

#include "graphics/CGraphicRenderer.h"
#include "graphics/CGraphicsContext.h"
#include "graphics/CTagHistory.h"
#include "graphics/CTransition.h"
#include "graphics/Tween.h"
#include "graphics/soft/CSoftLayer.h"
#include "graphics/soft/CSoftRenderer.h"

namespace virelle {
namespace {

// Merge folds attributes into the existing lyprop record: the later left wins and alpha from the
// first merge stays. Append adds a separate record, giving three in all.
TEST(TagHistory, MergeKeepsOneRecordedTagPerName) {
  CTagHistory history;
  history.Replace("a", CScriptBlock(CScriptBlock::TYPE_TAG, 1, "lyc", {{"id", "a"}, {"file", "x"}}));
  history.Merge("a", CScriptBlock(CScriptBlock::TYPE_TAG, 2, "lyprop", {{"left", "10"}, {"alpha", "100"}}));
  history.Merge("a", CScriptBlock(CScriptBlock::TYPE_TAG, 3, "lyprop", {{"left", "20"}}));
  history.Append("a", CScriptBlock(CScriptBlock::TYPE_TAG, 4, "lytween", {}));
  const CTagHistory::List* list = history.Find("a");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].Get("left"), "20");
  EXPECT_EQ((*list)[1].Get("alpha"), "100");
  // Only the lytween record goes; lyc and the merged lyprop remain.
  history.RemoveNamed("a", "lytween");
  EXPECT_EQ(history.Find("a")->size(), 2u);
  // Replace leaves just the new record for the name.
  history.Replace("a", CScriptBlock(CScriptBlock::TYPE_TAG, 5, "lyc", {}));
  EXPECT_EQ(history.Find("a")->size(), 1u);
}

// With vague 0 the mask is 255 when m is at most the position and 0 otherwise (0,0 gives 255; 1,0
// gives 0). Around position 100 with vague 10, m of 90 gives 255, 110 gives 0, 100 gives 128 and
// 91 gives 243.
TEST(Transition, RuleMaskRamp) {
  struct Case {
    int m, position, vague, mask;
  } cases[] = {
      {0, 0, 0, 255},     {1, 0, 0, 0},        {128, 127, 0, 0},   {128, 128, 0, 255},
      {100, 100, 10, 128}, {90, 100, 10, 255}, {110, 100, 10, 0},  {91, 100, 10, 243},
      {0, -32, 32, 0},    {255, 287, 32, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTransition::MaskValue(c.m, c.position, c.vague), c.mask) << c.m << " " << c.position << " " << c.vague;
}

// A 4x2 screen with one opaque red layer staged; a cross-fade shows it gradually.
struct Scene {
  std::shared_ptr<CSoftRenderer> soft = std::make_shared<CSoftRenderer>();
  CGraphicRenderer renderer;
  CGraphicsContext context;
  int ended = 0;

  Scene() {
    renderer.AddBackEnd(soft, std::make_shared<CSurfaceFactory>(), std::make_shared<CSoftLayerFactory>(soft));
    renderer.Init(RenderWindow{nullptr, 4, 2});
    context.layerFactory = renderer.GetLayerFactory();
    context.surfaceFactory = renderer.GetSurfaceFactory();
    context.root = std::make_shared<CKelLayer>();
    context.renderer = &renderer;
    context.screenWidth = 4;
    context.screenHeight = 2;
    InitGraphicsContext(context);
    // Counts how often the transition's end action runs.
    context.transition->SetOnEnd([this] { ++ended; });
    auto image = std::make_shared<CSurface>();
    image->Create(4, 2, PIXELFORMAT_X8R8G8B8, 0);
    image->Fill(0xFFFF0000u);
    std::shared_ptr<ILayer> layer = context.layerFactory->Create();
    layer->SetSurface(image);
    // The layer is only staged, so frames stay black until a flip.
    context.root->SetChild("red", std::make_shared<CKelLayer>(layer));
  }
  std::uint32_t Frame() {
    soft->Clear();
    context.root->Render(CMatrix2D(), 255.0f);
    if (context.transition->IsActive()) context.transition->RenderStep(CMatrix2D());
    return soft->GetPixel(CPoint(0, 0));
  }
};

TEST(Transition, CrossFadeBlendsToTheStagedPageThenFlipsOnce) {
  CTweenRegistry::GetInstance().DeleteAllTweens();
  Scene scene;
  EXPECT_EQ(scene.Frame() & 0xFFFFFFu, 0u);  // staged, not shown
  // The 100 ms fade starts on the next UpdateTweens at 1000. At 1050 it is halfway, with red
  // between 100 and 160, and at 1100 it ends and flips.
  scene.context.transition->StartCrossFade(100);
  CTweenRegistry::GetInstance().UpdateTweens(1000);
  EXPECT_EQ(scene.Frame() & 0xFFFFFFu, 0u);
  CTweenRegistry::GetInstance().UpdateTweens(1050);
  const std::uint32_t half = scene.Frame();
  EXPECT_GT((half >> 16) & 0xFF, 100u);
  EXPECT_LT((half >> 16) & 0xFF, 160u);
  EXPECT_EQ(scene.ended, 0);
  CTweenRegistry::GetInstance().UpdateTweens(1100);
  EXPECT_EQ(scene.ended, 1);
  EXPECT_FALSE(scene.context.transition->IsActive());
  EXPECT_EQ(scene.Frame() & 0xFFFFFFu, 0xFF0000u);  // flipped: the front page now
  CTweenRegistry::GetInstance().DeleteAllTweens();
}

TEST(Transition, FinishWithoutEndActionStillFlips) {
  CTweenRegistry::GetInstance().DeleteAllTweens();
  Scene scene;
  scene.context.transition->StartCrossFade(1000);
  // Finish(false) completes the flip but skips the end action.
  scene.context.transition->Finish(false);
  EXPECT_EQ(scene.ended, 0);
  EXPECT_FALSE(scene.context.transition->IsActive());
  EXPECT_EQ(scene.Frame() & 0xFFFFFFu, 0xFF0000u);
  CTweenRegistry::GetInstance().DeleteAllTweens();
}

}  // namespace
}  // namespace virelle
namespace virelle {
namespace {
// A staged page split from a never-drawn layer keeps the image size (no clip).
TEST(Transition, StagedCopyOfAMovedLayerKeepsItsSize) {
  // A 2x2 green image anchored at 1,1 is placed at left 1 and top 0, then flipped and updated. The
  // expected grid shows the whole 2x2 image in columns 1 and 2 of both rows, over the red layer.
  Scene scene;
  std::shared_ptr<ILayer> layer = scene.context.layerFactory->Create();
  auto image = std::make_shared<CSurface>();
  image->Create(2, 2, PIXELFORMAT_X8R8G8B8, 0);
  image->Fill(0xFF00FF00u);
  layer->SetSurface(image);
  layer->SetAnchorX(1);
  layer->SetAnchorY(1);
  scene.context.root->SetChild("z", std::make_shared<CKelLayer>(layer));
  auto node = std::dynamic_pointer_cast<CKelLayer>(scene.context.root->Find("z"));
  node->ApplyAttributes({{"left", "1"}, {"top", "0"}});
  scene.context.root->Flip();
  scene.context.root->Update(CMatrix2D(), 255.0f);
  scene.Frame();
  const std::uint32_t expected[2][4] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u},
                                        {0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFFFF0000u}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scene.soft->GetPixel(CPoint(x, y)), expected[y][x]) << x << "," << y;
}
}  // namespace
}  // namespace virelle
