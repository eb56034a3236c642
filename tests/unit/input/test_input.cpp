/*
 * Checks CInput's per-frame key state built from a FakeKeySource: push, hold, repeat and release
 * timing, mouse buttons gated by cursor position and button swapping, foreground gating, one-shot
 * wheel notches and the logical cursor mapping. CKeyConfig is checked on top of it, with roles
 * bound to sets of key codes read through the same CInput. Each test advances frames by calling
 * Update with a millisecond time before it queries.
 */
#include <gtest/gtest.h>

#include "app/CScreenFit.h"
#include "input/CInput.h"
#include "input/CKeyConfig.h"
#include "FakeKeySource.h"

using namespace virelle;
using virelle::test::FakeKeySource;

TEST(Input, HeldKeyRepeatsAfterDelayAndIsPushedOnce) {
  FakeKeySource src;
  CInput in(&src);
  src.down = {65};
  struct Frame { unsigned t; bool pushed, down, repeat, released; };
  // The first frame both pushes and repeats. Repeat then stays off until more than 500 ms after
  // the push: it is still off at 1500 and on at 1501. From then on it is on at each later update
  // while the key is held.
  const Frame frames[] = {{1000, true, true, true, false},  {1016, false, true, false, false},
                          {1500, false, true, false, false}, {1501, false, true, true, false},
                          {1600, false, true, true, false}};
  for (const Frame& f : frames) {
    in.Update(f.t);
    EXPECT_EQ(in.IsPushed(65), f.pushed) << f.t;
    EXPECT_EQ(in.IsDown(65), f.down) << f.t;
    EXPECT_EQ(in.IsRepeat(65), f.repeat) << f.t;
    EXPECT_EQ(in.IsReleased(65), f.released) << f.t;
  }
  src.down.clear();
  in.Update(1616);
  EXPECT_TRUE(in.IsReleased(65));
  EXPECT_FALSE(in.IsDown(65));
  // A second update after the release brings the raw state back to kUp, so released lasts a single
  // frame.
  in.Update(1632);
  EXPECT_EQ(in.RawState(65), CInput::kUp);
}

TEST(Input, MouseButtonsNeedTheCursorInsideAndFollowSwapping) {
  FakeKeySource src;
  CInput in(&src);
  src.down = {1};
  // An x of -1 is left of the 640-wide client area, so button 1 reads as neither pushed nor down.
  src.x = -1;
  in.Update(0);
  EXPECT_FALSE(in.IsPushed(1));
  EXPECT_FALSE(in.IsDown(1));
  src.x = 640;  // right edge counts as inside
  in.Update(16);
  EXPECT_TRUE(in.IsDown(1));
  src.swapped = true;  // code 1 now reads the physical right button
  // The swap is seen by the next query without another Update.
  EXPECT_FALSE(in.IsDown(1));
  EXPECT_TRUE(in.IsDown(2));
}

TEST(Input, NothingIsReportedInTheBackground) {
  FakeKeySource src;
  CInput in(&src);
  CKeyConfig keys(&in);
  keys.AddKey(0, 13);
  src.down = {13};
  // The push sampled in the background becomes visible once the window is in the foreground again,
  // with no new Update, so foreground is checked when the query is made.
  src.foreground = false;
  in.Update(0);
  EXPECT_FALSE(in.IsPushed(13));
  EXPECT_FALSE(keys.IsRolePushed(0));
  src.foreground = true;
  EXPECT_TRUE(keys.IsRolePushed(0));
}

TEST(Input, OneWheelNotchIsSeenByExactlyOneQuery) {
  FakeKeySource src;
  CInput in(&src);
  CKeyConfig keys(&in);
  keys.AddKey(5, CInput::kWheelUp);
  // OnWheel returns the code it flagged: 136 for an up notch; the down notch used below is 137.
  EXPECT_EQ(in.OnWheel(true), 136);
  in.Update(0);  // wheel keys are never polled, so the notch survives the update
  EXPECT_TRUE(keys.IsRolePushed(5));
  // The first query consumes the notch, so a second query and IsDown both see nothing.
  EXPECT_FALSE(keys.IsRolePushed(5));
  EXPECT_FALSE(in.IsDown(136));
  in.OnWheel(false);
  EXPECT_TRUE(in.IsPushed(137));
  EXPECT_FALSE(in.IsPushed(137));
}

TEST(Input, LogicalCursorRoundsAfterScaleAndOffset) {
  FakeKeySource src;
  CInput in(&src);
  in.SetLogicalMapping(0.5f, 10, 20);
  src.x = 15;  // (15-10)*0.5 = 2.5 -> 3
  src.y = 19;  // (19-20)*0.5 = -0.5 -> 0
  in.Update(0);
  auto p = in.GetLogicalMousePoint();
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 0);
  src.x = 100;  // read at most once per frame
  EXPECT_EQ(in.GetMousePoint().x, 15);
  in.Update(16);
  EXPECT_EQ(in.GetMousePoint().x, 100);
}

TEST(Input, SideCutOffsetsAreNotRoundedBeforeMapping) {
  // A 160x120 game in a 720x405 window with side cut: the fit's y offset is -67.5.
  CScreenFit fit = CScreenFit::Compute(720, 405, 160, 120, true);
  ASSERT_FLOAT_EQ(fit.offsetY, -67.5f);
  FakeKeySource src;
  CInput in(&src);
  in.SetLogicalMapping(fit.inputScale, fit.offsetX, fit.offsetY);
  src.x = 300;
  src.y = 200;  // (200 + 67.5) / 4.5 = 59.44 -> 59; a rounded offset gives 60
  in.Update(0);
  auto p = in.GetLogicalMousePoint();
  EXPECT_EQ(p.x, 67);
  EXPECT_EQ(p.y, 59);
  // MapY on the fit agrees with the input mapping, so both paths use the unrounded offset.
  EXPECT_EQ(fit.MapY(200), 59);
}

TEST(KeyConfig, RolesClearAndRebind) {
  FakeKeySource src;
  CInput in(&src);
  CKeyConfig keys(&in);
  keys.AddKey(0, 1);
  keys.AddKey(0, CInput::kWheelDown);
  // ClearRole drops both the mouse button and the wheel-down binding added before it.
  keys.ClearRole(0);
  for (int k : {13, 32, 1}) keys.AddKey(0, k);
  for (int k : {13, 32, 1}) {
    src.down = {k};
    in.Update(0);
    EXPECT_TRUE(keys.IsRolePushed(0)) << k;
    // Held into a second frame, the role is no longer pushed but is still down.
    in.Update(16);
    EXPECT_FALSE(keys.IsRolePushed(0)) << k;
    EXPECT_TRUE(keys.IsRoleDown(0)) << k;
    src.down.clear();
    // Two released frames bring each key back to kUp before the next key is tried.
    in.Update(32);
    in.Update(48);
  }
  in.OnWheel(false);  // cleared wheel flag no longer triggers the role
  EXPECT_FALSE(keys.IsRolePushed(0));
  // A role with no bindings reports nothing.
  EXPECT_FALSE(keys.IsRolePushed(99));
}
