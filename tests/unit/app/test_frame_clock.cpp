#include <gtest/gtest.h>

#include "app/CFps.h"
#include "app/CScreenFit.h"
#include "app/CScriptedInput.h"
#include "platform/headless/CHeadlessPlatform.h"

using namespace virelle;

namespace {
struct FakeClock {
  std::uint32_t now = 5000;
  std::vector<std::uint32_t> sleeps;
  CFps Make() {
    return CFps([this] { return now; }, [this](std::uint32_t ms) { sleeps.push_back(ms); now += ms; });
  }
};
}  // namespace

TEST(FrameClock, SleepsCarryTheRemainder) {
  FakeClock c;
  CFps fps = c.Make();
  EXPECT_EQ(fps.Period(), 17066);
  fps.Wait();  // first frame: no wait
  EXPECT_TRUE(c.sleeps.empty());
  // 60 frames with no work take exactly one second of sleeping, give or take a millisecond.
  for (int i = 0; i < 60; ++i) fps.Wait();
  std::uint32_t total = 0;
  for (auto s : c.sleeps) total += s;
  EXPECT_NEAR(double(total), 1000.0, 1.0);
  EXPECT_FALSE(fps.IsLate());
}

TEST(FrameClock, LateFramesAndResets) {
  FakeClock c;
  CFps fps = c.Make();
  fps.Wait();
  c.now += 19;  // the frame's work overran: 19 ms > 16.67 ms
  fps.Wait();
  EXPECT_TRUE(fps.IsLate());
  EXPECT_EQ(fps.Remainder(), 17066 - 19 * 1024);
  EXPECT_TRUE(c.sleeps.empty());
  // The lateness shortens the next sleep: 16.67 - 2.33 ms.
  fps.Wait();
  ASSERT_EQ(c.sleeps.size(), 1u);
  EXPECT_EQ(c.sleeps[0], std::uint32_t((17066 + 17066 - 19 * 1024) / 1024));
  EXPECT_FALSE(fps.IsLate());
  // A pause of a second or more resets instead of catching up.
  c.now += 1500;
  fps.Wait();
  EXPECT_FALSE(fps.IsLate());
  EXPECT_EQ(fps.Remainder(), 0);
  // Skipping: no throttling at all.
  fps.SetNoThrottle(true);
  std::size_t before = c.sleeps.size();
  for (int i = 0; i < 5; ++i) fps.Wait();
  EXPECT_EQ(c.sleeps.size(), before);
}

TEST(FrameClock, HeadlessScheduleNeverSleeps) {
  std::uint64_t frame = 0;
  std::vector<std::uint32_t> sleeps;
  CFps fps([&] { return HeadlessFrameTime(frame); }, [&](std::uint32_t ms) { sleeps.push_back(ms); });
  for (frame = 0; frame < 600; ++frame) {
    fps.Wait();
    EXPECT_EQ(fps.FrameTime(), 1000 + frame * 17066 / 1024);
    EXPECT_FALSE(fps.IsLate());
  }
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(HeadlessFrameTime(60), 1999u);  // 60 x 17066 / 1024 = 999.96
}

TEST(ScreenFit, LetterboxSideCutAndMapping) {
  // 4:3 logical screen in a 16:9 window: bars left and right.
  CScreenFit box = CScreenFit::Compute(1920, 1080, 800, 600, false);
  EXPECT_FLOAT_EQ(box.scale, 1.8f);
  EXPECT_FLOAT_EQ(box.offsetX, 240.0f);
  EXPECT_FLOAT_EQ(box.offsetY, 0.0f);
  EXPECT_TRUE(box.barsVisible);
  EXPECT_EQ(box.bars[0].width, 240);
  EXPECT_EQ(box.bars[1].x, 1680);
  EXPECT_EQ(box.MapX(240), 0);
  EXPECT_EQ(box.MapX(1680), 800);
  EXPECT_EQ(box.MapY(540), 300);
  // With side cut the window is filled and the top and bottom overhang.
  CScreenFit cut = CScreenFit::Compute(1920, 1080, 800, 600, true);
  EXPECT_FLOAT_EQ(cut.scale, 2.4f);
  EXPECT_FLOAT_EQ(cut.offsetY, -180.0f);
  EXPECT_FALSE(cut.barsVisible);
  EXPECT_EQ(cut.MapY(0), 75);
  // 1:1 and uniform scaling.
  CScreenFit same = CScreenFit::Compute(800, 600, 800, 600, false);
  EXPECT_FLOAT_EQ(same.scale, 1.0f);
  EXPECT_FALSE(same.barsVisible);
  CScreenFit twice = CScreenFit::Compute(1600, 1200, 800, 600, false);
  EXPECT_FLOAT_EQ(twice.scale, 2.0f);
  EXPECT_FLOAT_EQ(twice.offsetX, 0.0f);
  EXPECT_FALSE(twice.barsVisible);
  EXPECT_EQ(twice.MapX(801), 401);
}

TEST(ScriptedInput, ParsesEveryVerbAndRejectsBadLines) {
  CScriptedInput in;
  std::string error;
  ASSERT_FALSE(in.Parse("# comment\n\n0 move 10 20\n1 click left 5 6\n3 key enter\n3 wheel down\n4 text こんにちは 世界\n"
                        "5 answer yes\n6 shot out.png\n7 keydown f5\n8 close\n9 compose なまえ \n9 compose\n",
                        "in.txt", error))
      << error;
  auto f1 = in.TakeFrame(1);
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[0].event.type, SPlatformEvent::MouseMove);
  EXPECT_EQ(f1[1].event.type, SPlatformEvent::ButtonDown);
  auto f2 = in.TakeFrame(2);
  ASSERT_EQ(f2.size(), 1u);
  EXPECT_EQ(f2[0].event.type, SPlatformEvent::ButtonUp);
  auto f3 = in.TakeFrame(3);
  ASSERT_EQ(f3.size(), 2u);
  EXPECT_EQ(f3[0].event.code, 0x0D);
  EXPECT_EQ(f3[1].event.code, -1);
  auto f4 = in.TakeFrame(4);  // the key's release, then the text
  ASSERT_EQ(f4.size(), 2u);
  EXPECT_EQ(f4[0].event.type, SPlatformEvent::KeyUp);
  EXPECT_EQ(f4[1].event.text, "こんにちは 世界");
  EXPECT_EQ(in.TakeFrame(6)[0].file, "out.png");
  EXPECT_EQ(in.TakeFrame(7)[0].event.code, 0x74);
  auto f9 = in.TakeFrame(9);  // a composition, then its end
  ASSERT_EQ(f9.size(), 2u);
  EXPECT_EQ(f9[0].event.type, SPlatformEvent::Compose);
  EXPECT_EQ(f9[0].event.text, "なまえ");
  EXPECT_EQ(f9[1].event.type, SPlatformEvent::Compose);
  EXPECT_EQ(f9[1].event.text, "");

  const char* bad[] = {"x move 1 2", "0 move 1", "0 click up", "0 key nosuchkey", "2 close\n1 close",
                       "0 wheel left", "0 answer maybe", "0 fly"};
  for (const char* text : bad) {
    CScriptedInput b;
    EXPECT_TRUE(b.Parse(text, "f.txt", error)) << text;
    EXPECT_EQ(error.rfind("f.txt:", 0), 0u) << error;
  }
  EXPECT_EQ(CScriptedInput::KeyCode("a"), 'A');
  EXPECT_EQ(CScriptedInput::KeyCode("9"), '9');
  EXPECT_EQ(CScriptedInput::KeyCode("13"), 13);
  EXPECT_EQ(CScriptedInput::KeyCode("256"), -1);
}

TEST(ScreenFit, FixedAspectFollowsTheChangedSide) {
  int w = 1000, h = 600;  // the right edge dragged: the height follows
  KeepAspect(800, 600, 800.0f / 600.0f, w, h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 750);
  w = 800, h = 300;  // the bottom edge dragged: the width follows
  KeepAspect(800, 600, 800.0f / 600.0f, w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
}
