#include <gtest/gtest.h>

#include "app/CScene.h"
#include "graphics/CSurface.h"
#include "system/CDynamicVariables.h"

using namespace virelle;

namespace {

// A scene of 64x48 with one image layer "bg" of the given size, format and opacity.
struct SceneWithBase {
  CScene scene;
  std::shared_ptr<ILayer> layer;
  SceneWithBase(int w, int h, int format, int alpha) {
    CDynamicVariables& dv = CDynamicVariables::GetInstance();
    dv.SetInt("ini.Width", 64);
    dv.SetInt("ini.Height", 48);
    EXPECT_FALSE(scene.Init(64, 48, true));
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Create(w, h, format, 0));
    surface->Fill(0xFF336699u);
    layer = scene.Graphics().layerFactory->Create();
    layer->SetSurface(surface);
    layer->SetAlpha(alpha);
    scene.Graphics().root->SetChild("bg", std::make_shared<CKelLayer>(layer));
    scene.Graphics().root->Flip();
  }
  ~SceneWithBase() { CDynamicVariables::DeleteInstance(); }
  // Draws the first frames, which always clear.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      scene.Update(0);
      scene.Render(false);
    }
  }
};

}  // namespace

TEST(Scene, UnchangedFramesSkipOnlyOverAnOpaqueBase) {
  {
    SceneWithBase s(64, 48, PIXELFORMAT_X8R8G8B8, 255);
    s.Settle();
    EXPECT_EQ(s.scene.SoftwareFrame()->GetPixel(CPoint(10, 10)) & 0xFFFFFFu, 0x336699u);
    EXPECT_FALSE(s.scene.Render(true)) << "an unchanged opaque screen is not drawn again";
    EXPECT_TRUE(s.scene.Render(false)) << "a change is drawn";
    s.scene.Invalidate();
    EXPECT_TRUE(s.scene.Render(true)) << "a window that lost its picture gets it again";
  }
  // A translucent base accumulates on the frame, a base that leaves a border
  // uncovered keeps what was there, an alpha image may be translucent: all are drawn.
  struct Case { int w, h, format, alpha; };
  const Case drawn[] = {{64, 48, PIXELFORMAT_X8R8G8B8, 128}, {60, 48, PIXELFORMAT_X8R8G8B8, 255},
                        {64, 48, PIXELFORMAT_A8R8G8B8, 255}};
  for (const Case& c : drawn) {
    SceneWithBase s(c.w, c.h, c.format, c.alpha);
    s.Settle();
    EXPECT_TRUE(s.scene.Render(true)) << c.w << "x" << c.h << " format " << c.format << " alpha " << c.alpha;
  }
}

TEST(Scene, AnUnchangedTranslucentSceneIsDrawnUntilItsPictureSettles) {
  SceneWithBase s(64, 48, PIXELFORMAT_X8R8G8B8, 128);
  s.Settle();
  // Each drawing blends the half-transparent base over the last picture again.
  std::vector<std::uint32_t> pictures;
  int drawn = 0;
  while (drawn < 300 && s.scene.Render(true)) {
    ++drawn;
    pictures.push_back(s.scene.SoftwareFrame()->GetPixel(CPoint(10, 10)));
  }
  ASSERT_LT(drawn, 300) << "an unchanged translucent scene is drawn for ever";
  ASSERT_GE(pictures.size(), 2u);
  EXPECT_EQ(pictures[pictures.size() - 1], pictures[pictures.size() - 2]) << "stopped before the fixed point";
  EXPECT_NE(pictures.front(), pictures.back()) << "the accumulation was cut short";
  const std::uint32_t settled = s.scene.SoftwareFrame()->GetPixel(CPoint(10, 10));
  EXPECT_FALSE(s.scene.Render(true));
  // Drawing it once more by force leaves the same picture: nothing was lost by stopping.
  EXPECT_TRUE(s.scene.Render(false));
  EXPECT_EQ(s.scene.SoftwareFrame()->GetPixel(CPoint(10, 10)), settled);
  // A change starts the drawing again.
  EXPECT_TRUE(s.scene.Render(true));
}
