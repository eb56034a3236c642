#include <gtest/gtest.h>

#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "system/CDynamicVariables.h"

using namespace virelle;

TEST(Surface, FormatsPixelsAndFailures) {
  CSurface s;
  EXPECT_EQ(s.GetLine(0), nullptr);
  EXPECT_EQ(s.GetPixel(CPoint(0, 0)), 0xFFFFFFFFu);
  ASSERT_FALSE(s.Create(3, 2, PIXELFORMAT_A8R8G8B8, 0));
  EXPECT_EQ(s.GetPitch(), 12);
  EXPECT_EQ(s.GetByteSize(), 24u);
  s.Fill(0x80112233u);
  EXPECT_EQ(s.GetPixel(CPoint(2, 1)), 0x80112233u);
  EXPECT_EQ(s.GetLine(1)[0], 0x33);  // B first
  EXPECT_EQ(s.GetPixel(CPoint(3, 0)), 0xFFFFFFFFu);
  s.Clear();
  EXPECT_EQ(s.GetPixel(CPoint(1, 1)), 0u);

  ASSERT_FALSE(s.Create(5, 1, PIXELFORMAT_A8, 0));
  s.Fill(0x1234);
  EXPECT_EQ(s.GetPixel(CPoint(4, 0)), 0x34u);
  EXPECT_EQ(s.GetByteSize(), 5u);

  EXPECT_TRUE(s.Create(4, 4, 3, 0));
  EXPECT_EQ(s.GetWidth(), 4);
  EXPECT_EQ(s.GetFormat(), 3);
  EXPECT_EQ(s.GetLine(0), nullptr);
  EXPECT_TRUE(s.Create(100000, 100000, PIXELFORMAT_A8R8G8B8, 0));
  EXPECT_EQ(s.GetLine(0), nullptr);
}

namespace {

// Counts decodes; every image is a format-2 surface of kSide x kSide.
class CCountingLoader : public IGraphicLoader {
 public:
  static constexpr int kSide = 960;  // 960 * 960 * 4 = 3,686,400 bytes
  int* decodes;
  explicit CCountingLoader(int* d) : decodes(d) {}
  void GetExtensions(std::vector<std::string>& e) const override { e.push_back("img"); }
  bool Load(ISurface* s, const std::uint8_t*, std::size_t) override {
    ++*decodes;
    return s->Create(kSide, kSide, PIXELFORMAT_A8R8G8B8, 0);
  }
};

struct ManagerFixture {
  int decodes = 0;
  std::shared_ptr<CGraphicLoaders> loaders;
  explicit ManagerFixture() {
    loaders = std::make_shared<CGraphicLoaders>([](const std::string& name, std::vector<std::uint8_t>&) {
      return name.rfind("missing", 0) == 0;
    });
    loaders->AddLoader(std::make_unique<CCountingLoader>(&decodes));
  }
};

}  // namespace

TEST(SurfaceManager, SharingAndUseCounts) {
  ManagerFixture f;
  CSurfaceManager m(std::make_shared<CSurfaceFactory>(), f.loaders, 0);
  auto a = m.Load("a.img");
  auto a2 = m.Load("a.img");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, a2);
  EXPECT_EQ(m.GetUseCount(a), 2);
  EXPECT_EQ(f.decodes, 1);
  m.Release(a);
  EXPECT_EQ(m.GetInUse().count("a.img"), 1u);
  m.Release(a);
  // Budget 0: the total (3,686,400) exceeds it, so the released image is dropped.
  EXPECT_TRUE(m.GetInUse().empty());
  EXPECT_TRUE(m.GetCached().empty());
  EXPECT_EQ(m.GetTotalBytes(), 0u);
  m.Release(a);  // unknown now: ignored
  EXPECT_FALSE(m.Load("missing"));
  EXPECT_EQ(m.GetTotalBytes(), 0u);
}

TEST(SurfaceManager, BudgetAndOldestReleasedFirst) {
  ManagerFixture f;
  CDynamicVariables::GetInstance().SetInt("ini.SurfaceCacheSize", 8000000);
  CSurfaceManager m(std::make_shared<CSurfaceFactory>(), f.loaders);
  CDynamicVariables::DeleteInstance();
  ASSERT_EQ(m.GetBudget(), 8000000u);

  m.Release(m.Load("a.img"));
  m.Release(m.Load("b.img"));
  EXPECT_EQ(m.GetCached().size(), 2u);
  EXPECT_EQ(m.GetTotalBytes(), 7372800u);

  // Reloading a cached image does not decode it again and keeps the total.
  auto b = m.Load("b.img");
  EXPECT_EQ(f.decodes, 2);
  EXPECT_EQ(m.GetTotalBytes(), 7372800u);
  m.Release(b);  // b is now the newest release

  auto c = m.Load("c.img");  // total within budget before loading: nothing evicted
  EXPECT_EQ(m.GetTotalBytes(), 11059200u);
  m.Release(c);  // over budget: dropped at once
  EXPECT_EQ(m.GetCached().count("c.img"), 0u);
  EXPECT_EQ(m.GetTotalBytes(), 7372800u);

  // Loading two more forces a trim before the second: the oldest release ("a") goes
  // first, and one eviction brings the total back within budget.
  auto d = m.Load("d.img");
  auto e = m.Load("e.img");
  EXPECT_EQ(m.GetCached().count("a.img"), 0u);
  EXPECT_EQ(m.GetCached().count("b.img"), 1u);
  EXPECT_EQ(m.GetTotalBytes(), 11059200u);
  m.Release(d);
  m.Release(e);

  auto g = m.Load("g.img");
  m.Release(g);
  m.Uncache("g.img");
  m.Uncache("g.img");
  m.ClearCache();
  EXPECT_TRUE(m.GetCached().empty());
  EXPECT_EQ(m.GetTotalBytes(), 0u);
}
