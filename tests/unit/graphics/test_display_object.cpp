/*
 * Unit tests for rectangle geometry, 2D matrix composition and inversion, the change flags each
 * display-object setter raises, and how attribute text is parsed into setter calls. CProbe
 * overrides the two hooks so a test can count which passes ran and see the alpha and flags they
 * received. Each test calls Render to consume stored change flags before it checks them. Later
 * checks in a test depend on state left by earlier steps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/CDisplayObject.h"
#include "graphics/DisplayAttributes.h"

using namespace virelle;

namespace {

// Records the arguments of the two hooks.
class CProbe : public CDisplayObject {
 public:
  // Counters start at 0 and the last values at -1, so a hook that never ran can be told apart from
  // one that ran with zero.
  int updates = 0, renders = 0, lastFlags = -1;
  float lastAlpha = -1;
  void SetRotateRaw(int v) { SetRotate(v); }

 protected:
  // Both hooks overwrite the same two fields, so after Update and then Render they hold the Render
  // values.
  void OnUpdate(const CMatrix2D&, float alpha, int flags) override { ++updates; lastAlpha = alpha; lastFlags = flags; }
  void OnRender(const CMatrix2D&, float alpha, int flags) override { ++renders; lastAlpha = alpha; lastFlags = flags; }
};

}  // namespace

TEST(Geometry, RectConstructionAndSetters) {
  // With the last argument true, the numbers are position and size, and the far edges are
  // inclusive: left 10 with width 5 gives right 14, and top 20 with height 4 gives bottom 23.
  CRect bySize(10, 20, 5, 4, true);
  EXPECT_EQ(bySize.GetRight(), 14);
  EXPECT_EQ(bySize.GetBottom(), 23);
  CRect byEdges(10, 20, 14, 23, false);
  EXPECT_TRUE(bySize == byEdges);
  // Edges 10..14 and 20..23 cover 5 by 4 pixels, so the area is 20.
  EXPECT_EQ(byEdges.GetArea(), 20);
  // With true, the width is kept and the right edge moves: left 12 with width 5 gives right 16.
  // Without it, the right edge stays at 16, so left 14 leaves width 3.
  byEdges.SetLeft(12, true);
  EXPECT_EQ(byEdges.GetRight(), 16);
  EXPECT_EQ(byEdges.GetWidth(), 5);
  byEdges.SetLeft(14);
  EXPECT_EQ(byEdges.GetWidth(), 3);
  // Keeping width 3 with right 20 puts left at 20 - 3 + 1 = 18. SetBottom then keeps top 20, so
  // bottom 30 gives height 11.
  byEdges.SetRight(20, true);
  EXPECT_EQ(byEdges.GetLeft(), 18);
  byEdges.SetBottom(30);
  EXPECT_EQ(byEdges.GetHeight(), 11);
}

TEST(Matrix, TransformOrderSnappingAndInverse) {
  CMatrix2D m;
  // Translate and then Rotate builds a matrix that rotates a point first and translates it
  // afterwards.
  m.Translate(10, 20);
  m.Rotate(90.0f / 180.0f * 3.1415927f);
  EXPECT_EQ(m.a, 0.0f);  // cos(pi/2) in float snaps to exactly 0
  EXPECT_EQ(m.d, 0.0f);
  EXPECT_TRUE(m.HasLinearPart());
  float x, y;
  m.TransformPoint(1, 0, x, y);  // rotate first, then translate: (1,0) -> (0,1) -> (10,21)
  EXPECT_FLOAT_EQ(x, 10);
  EXPECT_FLOAT_EQ(y, 21);

  CMatrix2D inv;
  inv.Copy(m);
  inv.Invert();
  // The same variables serve as input and output, which shows that in-place transformation is
  // allowed.
  inv.TransformPoint(x, y, x, y);
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(y, 0, 1e-5);

  CMatrix2D flat;
  // Scaling x by 0 makes the determinant zero, so there is no inverse.
  flat.Scale(0, 1);
  flat.Translate(3, 4);
  CMatrix2D before;
  before.Copy(flat);
  flat.Invert();  // singular: unchanged
  EXPECT_TRUE(flat.Equals(before));
  EXPECT_FALSE(CMatrix2D().HasLinearPart());

  // A shift of 0.001 is enough to break Equals, which compares the translation. LinearEquals
  // compares only the rotation and scale part.
  CMatrix2D moved;
  moved.Translate(1e-3f, 0);
  EXPECT_FALSE(moved.Equals(CMatrix2D()));
  EXPECT_TRUE(moved.LinearEquals(CMatrix2D()));
}

TEST(DisplayObject, SettersRaiseTheirFlags) {
  // Each case applies one setter to a fresh probe and gives the exact flag set that the setter
  // must leave stored.
  struct Case { const char* name; void (*set)(CDisplayObject&); int flags; };
  // Scale is 16.16 fixed point, so 0x8000 is a half. Scale, rotation and mirroring raise transform
  // and shape, while position and anchor raise transform only. Rotating by 360 lands on the
  // current 0, and an empty rect matches the default clip, so neither raises anything. Alpha and
  // the add layer mode raise no flag either.
  const Case cases[] = {
      {"left", [](CDisplayObject& o) { o.SetLeft(5); }, CHANGE_TRANSFORM},
      {"anchory", [](CDisplayObject& o) { o.SetAnchorY(5); }, CHANGE_TRANSFORM},
      {"xscale", [](CDisplayObject& o) { o.SetXScale(0x8000); }, CHANGE_TRANSFORM | CHANGE_SHAPE},
      {"rotate", [](CDisplayObject& o) { o.SetRotate(-30); }, CHANGE_TRANSFORM | CHANGE_SHAPE},
      {"rotate360", [](CDisplayObject& o) { o.SetRotate(360); }, 0},
      {"reversey", [](CDisplayObject& o) { o.SetReverseY(true); }, CHANGE_TRANSFORM | CHANGE_SHAPE},
      {"clip", [](CDisplayObject& o) { o.SetClip(CRect(0, 0, 4, 4, true)); }, CHANGE_SHAPE},
      {"sameclip", [](CDisplayObject& o) { o.SetClip(CRect()); }, 0},
      {"colorkey", [](CDisplayObject& o) { o.SetLayerMode(LAYERMODE_COLORKEY); }, CHANGE_COLORKEY},
      {"add", [](CDisplayObject& o) { o.SetLayerMode(LAYERMODE_ADD); }, 0},
      {"alpha", [](CDisplayObject& o) { o.SetAlpha(10); }, 0},
  };
  for (const Case& c : cases) {
    CProbe o;
    // A new object starts with flags raised, so this Render is needed before the zero check.
    o.Render(CMatrix2D(), 255);  // clears the initial flags
    ASSERT_EQ(o.GetStoredChangeFlags(), 0) << c.name;
    c.set(o);
    EXPECT_EQ(o.GetStoredChangeFlags(), c.flags) << c.name;
  }
  CDisplayObject o;
  // Rotation is reduced by a sign-keeping remainder of 360: 370 gives 10, -450 gives -90, and 720
  // gives 0.
  for (auto [in, out] : {std::pair{370, 10}, {-90, -90}, {-450, -90}, {720, 0}}) {
    o.SetRotate(in);
    EXPECT_EQ(o.GetRotate(), out) << in;
  }
}

TEST(DisplayObject, PassesComposeParentAndRespectSkips) {
  CProbe o;
  o.SetLeft(10);
  o.SetAnchorX(5);
  // The x scale is 2.0. With left 10 and anchor 5 under a parent translated by 100, point 5 maps
  // to 100 + 10 + 5 = 115, and point 6 maps 2 further, to 117.
  o.SetXScale(0x20000);
  o.SetAlpha(128);
  CMatrix2D parent;
  parent.Translate(100, 0);
  o.Update(parent, 255);
  EXPECT_EQ(o.updates, 1);
  // Own alpha 128 under a parent alpha of 255 reaches the hook unchanged as 128.
  EXPECT_FLOAT_EQ(o.lastAlpha, 128.0f);
  float x, y;
  o.GetWorldMatrix().TransformPoint(5, 0, x, y);  // the anchor stays fixed under scaling
  EXPECT_FLOAT_EQ(x, 115);
  o.GetWorldMatrix().TransformPoint(6, 0, x, y);
  EXPECT_FLOAT_EQ(x, 117);

  // The Render that follows an Update consumes every stored flag.
  o.Render(parent, 255);
  EXPECT_EQ(o.GetStoredChangeFlags(), 0);

  // A translated parent sets bit 0 only for this pass, a scaled one bits 0 and 1.
  parent.Translate(1, 0);
  o.Update(parent, 255);
  // These flags reach the hook for this pass only and are never stored.
  EXPECT_EQ(o.lastFlags, CHANGE_TRANSFORM);
  EXPECT_EQ(o.GetStoredChangeFlags(), 0);
  parent.Scale(2, 2);
  o.Update(parent, 255);
  EXPECT_EQ(o.lastFlags, CHANGE_TRANSFORM | CHANGE_SHAPE);
  EXPECT_EQ(o.GetStoredChangeFlags(), 0);

  // Opacity too small to see: update runs, render does not, shape flag kept.
  o.SetRotate(45);
  o.Render(parent, 1e-8f);
  EXPECT_EQ(o.renders, 1);
  EXPECT_EQ(o.GetStoredChangeFlags(), CHANGE_SHAPE);

  // Zero scale: neither pass runs and the world matrix keeps its value.
  CMatrix2D world;
  world.Copy(o.GetWorldMatrix());
  // A zero y scale leaves updates at 3 from the earlier passes, so OnUpdate is skipped as well.
  o.SetYScale(0);
  o.Update(CMatrix2D(), 255);
  o.Render(CMatrix2D(), 255);
  EXPECT_EQ(o.updates, 3);
  EXPECT_TRUE(o.GetWorldMatrix().Equals(world));
  EXPECT_EQ(o.GetChangeFlags(), 0);

  o.SetYScale(0x10000);
  // Scale is normal again, but an invisible object still gets no OnUpdate.
  o.SetVisible(false);
  o.Update(CMatrix2D(), 255);
  EXPECT_EQ(o.updates, 3);

  // Clone(true) carries rotation and visibility over. The Clone(false) copy reads rotation 0.
  auto copy = o.Clone(true);
  EXPECT_EQ(copy->GetRotate(), 45);
  EXPECT_FALSE(copy->GetVisible());
  EXPECT_EQ(o.Clone(false)->GetRotate(), 0);
}

TEST(DisplayAttributes, ParsingRules) {
  // The percentage is scaled to 16.16 with truncation: 33 * 65536 / 100 = 21626.88, which becomes
  // 0x547A (21626). -50 gives -0x8000.
  EXPECT_EQ(PercentToFixed(100), 0x10000);
  EXPECT_EQ(PercentToFixed(150), 0x18000);
  EXPECT_EQ(PercentToFixed(33), 0x547A);
  EXPECT_EQ(PercentToFixed(-50), -0x8000);
  // Leading spaces are skipped, an optional sign and digits are read, and parsing stops at the
  // first other character. A string not starting with a number gives 0, and overflow clamps to the
  // int maximum.
  EXPECT_EQ(ParseDecimalPrefix("  -12px"), -12);
  EXPECT_EQ(ParseDecimalPrefix("x12"), 0);
  EXPECT_EQ(ParseDecimalPrefix("99999999999999"), 2147483647);

  CDisplayObject o;
  // xscale 150 goes through PercentToFixed to 0x18000. The clip text is read as left, top, width,
  // height. rotate -450 is reduced to -90 the same way SetRotate reduces it.
  ApplyDisplayAttributes(o, {{"left", "5"}, {"xscale", "150"}, {"reversex", "false"}, {"visible", "0"},
                             {"clip", "1,2,3,4"}, {"layermode", "screen"}, {"rotate", "-450"}});
  EXPECT_EQ(o.GetLeft(), 5);
  EXPECT_EQ(o.GetXScale(), 0x18000);
  EXPECT_TRUE(o.GetReverseX());
  EXPECT_FALSE(o.GetVisible());
  EXPECT_TRUE(CRect(1, 2, 3, 4, true) == o.GetClip());
  EXPECT_EQ(o.GetLayerMode(), LAYERMODE_SCREEN);
  EXPECT_EQ(o.GetRotate(), -90);

  // A clip with three parts is ignored and the previous clip kept. "Add" with a capital letter is
  // not recognised, so the mode stays screen.
  ApplyDisplayAttributes(o, {{"clip", "1,2,3"}, {"layermode", "Add"}});
  EXPECT_TRUE(CRect(1, 2, 3, 4, true) == o.GetClip());
  EXPECT_EQ(o.GetLayerMode(), LAYERMODE_SCREEN);
  // Five parts are rejected the same way as three.
  ApplyDisplayAttributes(o, {{"clip", "1,2,3,4,5"}});
  EXPECT_TRUE(CRect(1, 2, 3, 4, true) == o.GetClip());
  // All zeros is accepted and gives an empty clip.
  ApplyDisplayAttributes(o, {{"clip", "0,0,0,0"}});
  EXPECT_EQ(o.GetClip().GetWidth(), 0);
}
