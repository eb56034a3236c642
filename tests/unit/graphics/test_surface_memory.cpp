#include <gtest/gtest.h>

#include "graphics/CSurface.h"

namespace virelle {
namespace {

bool AllZero(CSurface& s) {
  for (int y = 0; y < s.GetHeight(); ++y) {
    const std::uint8_t* row = s.GetLine(y);
    for (int i = 0; i < s.GetPitch(); ++i)
      if (row[i] != 0) return false;
  }
  return true;
}

// New pixels are zero whether the memory is fresh or reused from freed surfaces,
// small or large; copies are deep.
TEST(SurfaceMemory, NewPixelsAreZeroAndCopiesAreDeep) {
  for (int side : {3, 64, 512, 1100}) {
    for (int round = 0; round < 3; ++round) {
      CSurface s;
      ASSERT_FALSE(s.Create(side, side, PIXELFORMAT_A8R8G8B8, 0));
      ASSERT_TRUE(AllZero(s)) << side << " round " << round;
      s.Fill(0xDEADBEEFu);  // freed dirty: the next round may get this memory back
      ASSERT_FALSE(s.Create(side, side + 1, PIXELFORMAT_A8R8G8B8, 0));
      ASSERT_TRUE(AllZero(s)) << side << " re-created";
      s.Fill(0xCAFEF00Du);
    }
  }
  CSurface a;
  ASSERT_FALSE(a.Create(300, 300, PIXELFORMAT_A8R8G8B8, 0));
  a.Fill(0x01020304u);
  CSurface b(a);
  CSurface c;
  c = b;
  a.Clear();
  EXPECT_EQ(b.GetPixel(CPoint(299, 299)), 0x01020304u);
  EXPECT_EQ(c.GetPixel(CPoint(0, 0)), 0x01020304u);
  EXPECT_NE(b.GetLine(0), c.GetLine(0));
  EXPECT_EQ(CSurface(CSurface()).GetLine(0), nullptr);
}

// Recreate keeps a large enough buffer, grows a small one, and a refused shape
// leaves no pixels behind.
TEST(SurfaceMemory, RecreateKeepsOrGrowsTheBuffer) {
  CSurface s;
  ASSERT_FALSE(s.Create(600, 600, PIXELFORMAT_A8R8G8B8, 0));
  std::uint8_t* kept = s.GetLine(0);
  ASSERT_FALSE(s.Recreate(100, 50, PIXELFORMAT_A8R8G8B8, 0));
  EXPECT_EQ(s.GetLine(0), kept);
  EXPECT_EQ(s.GetLine(50), nullptr);
  ASSERT_FALSE(s.Recreate(700, 700, PIXELFORMAT_A8R8G8B8, 0));
  ASSERT_NE(s.GetLine(699), nullptr);
  s.GetLine(699)[4 * 699 + 3] = 1;  // the last byte is writable
  EXPECT_TRUE(s.Recreate(10, 10, 7, 0));
  EXPECT_EQ(s.GetLine(0), nullptr);
  ASSERT_FALSE(s.Recreate(0, 5, PIXELFORMAT_A8R8G8B8, 0));
  EXPECT_EQ(s.GetLine(0), nullptr);
}

}  // namespace
}  // namespace virelle
