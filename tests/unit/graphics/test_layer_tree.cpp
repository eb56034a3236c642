#include <gtest/gtest.h>

#include "graphics/CKelLayer.h"
#include "graphics/Tween.h"
#include "graphics/soft/CSoftLayer.h"

using namespace virelle;

namespace {

struct Tree {
  std::shared_ptr<CSoftRenderer> renderer = std::make_shared<CSoftRenderer>();
  std::shared_ptr<CKelLayer> root = std::make_shared<CKelLayer>();
  Tree() { renderer->Init(RenderWindow{nullptr, 4, 2}); }

  // A node showing a 1x1 opaque image of the given colour.
  std::shared_ptr<CKelLayer> Solid(std::uint32_t colour) {
    auto surface = std::make_shared<CSurface>();
    surface->Create(1, 1, PIXELFORMAT_X8R8G8B8, 0);
    surface->Fill(colour);
    auto layer = std::make_shared<CSoftLayer>(renderer);
    layer->SetSurface(surface);
    return std::make_shared<CKelLayer>(std::shared_ptr<ILayer>(layer));
  }
  std::uint32_t Pixel(int x, int y) { return renderer->GetPixel(CPoint(x, y)) & 0xFFFFFF; }
  void Draw() {
    renderer->Clear();
    root->Update(CMatrix2D(), 255);
    root->Render(CMatrix2D(), 255);
  }
};

}  // namespace

TEST(LayerTree, StagingOnTheBackAndFlip) {
  Tree t;
  t.root->SetChild("bg", t.Solid(0xFF0000));
  EXPECT_TRUE(t.root->Find("bg"));            // found among the back children at once
  EXPECT_TRUE(t.root->GetFrontChildren().empty());
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0u);               // not drawn before the flip
  t.root->RenderBack(CMatrix2D(), 255);       // what a flip would show
  EXPECT_EQ(t.Pixel(0, 0), 0xFF0000u);
  t.root->Flip();
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0xFF0000u);

  // A staged move splits the page: the front keeps the old position until the flip.
  auto bg = t.root->Find("bg");
  auto* node = dynamic_cast<CKelLayer*>(bg.get());
  ASSERT_NE(node, nullptr);
  auto front = node->GetFrontPage();
  node->GetBackPage()->SetLeft(2);
  EXPECT_NE(node->PeekBackPage(), front);
  EXPECT_EQ(node->GetLeft(), 0);
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0xFF0000u);
  node->SetAlpha(255);  // setters reach both pages while split
  t.root->Flip();
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0u);
  EXPECT_EQ(t.Pixel(2, 0), 0xFF0000u);
  EXPECT_EQ(node->GetFrontPage(), node->PeekBackPage());
  EXPECT_EQ(node->GetBackLayer(), node->GetFrontLayer());
  EXPECT_TRUE(node->GetSurface());
}

TEST(LayerTree, PathsGroupsAndDrawingOrder) {
  Tree t;
  t.root->SetChild("chara.10", t.Solid(0xFF0000));
  t.root->SetChild("chara.9", t.Solid(0x00FF00));
  auto chara = t.root->Find("chara");
  ASSERT_TRUE(chara);
  EXPECT_EQ(chara->GetKind(), NODE_GROUP);
  EXPECT_TRUE(t.root->Find("chara.9"));
  EXPECT_FALSE(t.root->Find("chara.9.x"));   // not through an image layer
  t.root->SetChild("chara.9.x", t.Solid(0));  // nothing is created under an image layer
  EXPECT_FALSE(t.root->Find("chara.9.x"));
  t.root->Flip();
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0x00FF00u);  // "9" sorts after "10": drawn on top

  // The group's own transform and opacity apply to its children.
  chara->SetLeft(1);
  t.Draw();
  EXPECT_EQ(t.Pixel(0, 0), 0u);
  EXPECT_EQ(t.Pixel(1, 0), 0x00FF00u);

  CKelLayer::NodeMap all;
  t.root->Collect("", all);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_TRUE(all.count("chara.10") && all.count("chara.9") && all.count("chara"));
  CKelLayer::NodeMap sub;
  t.root->Collect("chara", sub);
  EXPECT_EQ(sub.size(), 3u);

  // Removing an absent path does not split the children maps.
  const auto* before = &t.root->GetBackChildren();
  t.root->SetChild("nothing", nullptr);
  t.root->SetChild("nothing.deeper", nullptr);
  EXPECT_EQ(&t.root->GetBackChildren(), before);
  EXPECT_EQ(&t.root->GetBackChildren(), &t.root->GetFrontChildren());
  t.root->SetChild("chara", nullptr);
  EXPECT_FALSE(t.root->Find("chara"));
  EXPECT_EQ(t.root->GetFrontChildren().size(), 1u);  // still shown until the flip
  t.root->Flip();
  EXPECT_TRUE(t.root->GetFrontChildren().empty());

  CKelLayer::NodePtr copy;
  t.root->SetChild("a", t.Solid(1));
  ASSERT_FALSE(t.root->FindCopy("a", copy));
  EXPECT_NE(copy, t.root->Find("a"));
  EXPECT_EQ(copy->GetKind(), NODE_LAYER);
  EXPECT_TRUE(t.root->FindCopy("b", copy));
}

TEST(LayerTree, TweensOnNodes) {
  Tree t;
  auto node = t.Solid(0xFFFFFF);
  t.root->SetChild("x", node);
  auto& registry = CTweenRegistry::GetInstance();
  auto* target = node.get();
  const int handle =
      registry.Register(std::make_unique<TTween<int>>([target](int v) { target->SetLeft(v); }, 0, 100, 1000));
  node->AddTween(handle);
  EXPECT_TRUE(t.root->IsTweening());
  registry.UpdateTweens(0);
  registry.UpdateTweens(500);
  EXPECT_EQ(node->GetLeft(), 50);
  node->FinishTweens();
  EXPECT_EQ(node->GetLeft(), 100);
  EXPECT_FALSE(t.root->IsTweening());
  registry.UpdateTweens(600);
  EXPECT_FALSE(registry.IsRegistered(handle));
  CTweenRegistry::DeleteInstance();
}
