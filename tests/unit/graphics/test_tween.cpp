/*
 * Compares each easing curve with a reference copy of the published equations, then checks tween
 * timing. A tween starts on its first Update, can wait for a delay, and can have zero duration,
 * repeats, yoyo, Finish and Stop. A queue runs its tweens one after another, and the shared
 * registry hands out rising handles and updates everything once per frame. Recorder captures every
 * value a setter receives, so the tests can check exact values at chosen times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/Easing.h"
#include "graphics/Tween.h"

using namespace virelle;

namespace {

// Penner's equations in their original, in-place style (t is rescaled as it goes),
// with the single-precision constants.
namespace penner {
const double HALF_PI = 1.5707963705062866, PI = 3.1415927410125732, TWO_PI = 6.2831854820251465;
const double S = 1.70158, S_SCALE = 1.5249999761581421;
double outBounce(double t, double b, double c, double d) {
  if ((t /= d) < 0.36363637447357178) return c * (7.5625 * t * t) + b;
  if (t < 0.72727274894714355) { t -= 0.54545456171035767; return c * (7.5625 * t * t + .75) + b; }
  if (t < 0.90909093618392944) { t -= 0.81818181276321411; return c * (7.5625 * t * t + .9375) + b; }
  t -= 0.95454543828964233;
  return c * (7.5625 * t * t + .984375) + b;
}
double inBounce(double t, double b, double c, double d) { return c - outBounce(d - t, 0, c, d) + b; }
// ease starts a at 0, so every call here takes the first branch: the amplitude becomes c and the
// shift a quarter period.
double elasticShift(double c, double p, double& a) {
  if (a == 0 || a < static_cast<int>(std::abs(c))) { a = c; return p / 4; }
  return p / TWO_PI * std::asin(c / a);
}
// n picks the curve; b is the start, c the change and d the duration. t is rescaled in place, and
// any unknown n falls to linear.
double ease(int n, double t, double b, double c, double d) {
  double s = S, a = 0, p;
  switch (n) {
    case 1: t /= d; return c * t * t + b;
    case 2: t /= d; return -c * t * (t - 2) + b;
    case 3: if ((t /= d / 2) < 1) return c / 2 * t * t + b; --t; return -c / 2 * (t * (t - 2) - 1) + b;
    case 4: t /= d; return c * t * t * t + b;
    case 5: t = t / d - 1; return c * (t * t * t + 1) + b;
    case 6: if ((t /= d / 2) < 1) return c / 2 * t * t * t + b; t -= 2; return c / 2 * (t * t * t + 2) + b;
    case 7: t /= d; return c * t * t * t * t + b;
    case 8: t = t / d - 1; return -c * (t * t * t * t - 1) + b;
    case 9: if ((t /= d / 2) < 1) return c / 2 * t * t * t * t + b; t -= 2; return -c / 2 * (t * t * t * t - 2) + b;
    case 10: t /= d; return c * t * t * t * t * t + b;
    case 11: t = t / d - 1; return c * (t * t * t * t * t + 1) + b;
    case 12: if ((t /= d / 2) < 1) return c / 2 * t * t * t * t * t + b; t -= 2; return c / 2 * (t * t * t * t * t + 2) + b;
    // At t 0 the curve returns b exactly, because 2^-10 alone would leave c/1024.
    case 13: return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b;
    case 14: return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b;
    case 15:
      if (t == 0) return b;
      if (t == d) return b + c;
      if ((t /= d / 2) < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
      return c / 2 * (-std::pow(2, -10 * --t) + 2) + b;
    case 16: t /= d; return -c * (std::sqrt(1 - t * t) - 1) + b;
    case 17: t = t / d - 1; return c * std::sqrt(1 - t * t) + b;
    case 18: if ((t /= d / 2) < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b; t -= 2; return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
    case 19: return -c * std::cos(t / d * HALF_PI) + c + b;
    case 20: return c * std::sin(t / d * HALF_PI) + b;
    case 21: return -c / 2 * (std::cos(PI * t / d) - 1) + b;
    case 22: t /= d; return c * t * t * ((s + 1) * t - s) + b;
    case 23: t = t / d - 1; return c * (t * t * ((s + 1) * t + s) + 1) + b;
    case 24:
      s *= S_SCALE;
      if ((t /= d / 2) < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
      t -= 2;
      return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
    case 25: {
      if (t == 0) return b;
      if ((t /= d) == 1) return b + c;
      p = d * .3;
      const double sh = elasticShift(c, p, a);
      t -= 1;
      return -(a * std::pow(2, 10 * t) * std::sin((t * d - sh) * TWO_PI / p)) + b;
    }
    case 26: {
      if (t == 0) return b;
      if ((t /= d) == 1) return b + c;
      p = d * .3;
      const double sh = elasticShift(c, p, a);
      return a * std::pow(2, -10 * t) * std::sin((t * d - sh) * TWO_PI / p) + c + b;
    }
    case 27: {
      if (t == 0) return b;
      if ((t /= d / 2) == 2) return b + c;
      p = d * .45;
      const double sh = elasticShift(c, p, a);
      t -= 1;
      if (t < 0) return -.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - sh) * TWO_PI / p)) + b;
      return a * std::pow(2, -10 * t) * std::sin((t * d - sh) * TWO_PI / p) * .5 + c + b;
    }
    case 28: return inBounce(t, b, c, d);
    case 29: return outBounce(t, b, c, d);
    case 30:
      // The first half runs inBounce on doubled time at half the change; the second half runs
      // outBounce, offset by half of c.
      if (t < d / 2) return inBounce(t * 2, 0, c, d) * .5 + b;
      return outBounce(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
    default: return c * t / d + b;
  }
}
}  // namespace penner

}  // namespace

TEST(Easing, EveryCurveMatchesThePublishedEquations) {
  // Each row gives a start, an end and a duration, including a negative change and a change of 0.5
  // over 3.
  const double ranges[][3] = {{0, 100, 1000}, {-40, -300, 777}, {250, 13, 60}, {10, 0.5, 3}};
  for (int n = 0; n < EASE_COUNT; ++n)
    for (const auto& r : ranges) {
      const double b = r[0], c = r[1] - r[0], d = r[2];
      for (int k = 0; k <= 200; ++k) {
        const double t = d * k / 200;
        const double want = penner::ease(n, t, b, c, d);
        // The tolerance grows with the size of the expected value.
        EXPECT_NEAR(Ease(n, t, b, c, d), want, 1e-9 * (1 + std::abs(want))) << "curve " << n << " t " << t;
      }
    }
  // Names are case-sensitive; unknown and empty names give 0.
  EXPECT_EQ(EaseFromName("easeinout_bounce"), 30);
  EXPECT_EQ(EaseFromName("easein_quad"), 1);
  EXPECT_EQ(EaseFromName("EaseIn_Quad"), 0);
  EXPECT_EQ(EaseFromName(""), 0);
}

namespace {
struct Recorder {
  std::vector<int> values;
  // Appends every value the setter receives, in order.
  TTween<int>::Setter Setter() { return [this](int v) { values.push_back(v); }; }
};
}  // namespace

TEST(Tween, ValuesAtExactTimes) {
  Recorder r;
  TTween<int> linear(r.Setter(), 0, 100, 1000);
  EXPECT_FALSE(linear.Update(5000));  // starts now
  EXPECT_FALSE(linear.Update(5333));
  // 333 ms of 1000 over 0 to 100 gives 33.3, stored as 33.
  EXPECT_EQ(r.values.back(), 33);
  EXPECT_TRUE(linear.Update(6000));
  EXPECT_EQ(r.values.back(), 100);
  // Stays done after the end.
  EXPECT_TRUE(linear.Update(6001));

  Recorder neg;
  TTween<int> down(neg.Setter(), 0, -10, 100, 50);
  down.Update(1000);  // waits until 1050
  // With a 50 ms delay, the update at 1000 already applies the start value 0.
  EXPECT_EQ(neg.values.back(), 0);
  down.Update(1077);  // -2.7 truncates to -2
  EXPECT_EQ(neg.values.back(), -2);

  // Zero duration: "to" on the first update after the start time.
  Recorder zero;
  // From 5 to 9 in zero time after a 10 ms delay: at 110 the value is still 5, and only 111
  // applies 9.
  TTween<int> instant(zero.Setter(), 5, 9, 0, 10);
  EXPECT_FALSE(instant.Update(100));
  EXPECT_FALSE(instant.Update(110));
  EXPECT_TRUE(instant.Update(111));
  EXPECT_EQ(zero.values, (std::vector<int>{5, 5, 9}));
}

TEST(Tween, RepeatAndYoyoContinueFromTheExactEndTime) {
  Recorder r;
  TTween<int> t(r.Setter(), 0, 100, 100);
  // Repeat 2 runs three cycles, ending at 1100, 1200 and 1300; only the last returns true.
  t.SetRepeat(2);
  t.Update(1000);
  EXPECT_FALSE(t.Update(1130));  // end of cycle 1 at 1100 (late frame): value 100, next cycle from 1100
  EXPECT_FALSE(t.Update(1150));
  EXPECT_EQ(r.values.back(), 50);  // 50 ms into the cycle that started at 1100
  EXPECT_FALSE(t.Update(1200));
  EXPECT_TRUE(t.Update(1300));
  EXPECT_EQ(r.values.back(), 100);

  for (int yoyo : {1, 2}) {
    Recorder y;
    bool ended = false;
    TTween<int> b(y.Setter(), 10, 20, 100);
    b.SetYoyo(yoyo);
    b.SetOnEnd([&] { ended = true; });
    b.Update(0);
    int now = 0;
    while (!b.Update(now += 25)) ASSERT_LT(now, 1000);
    EXPECT_TRUE(ended);
    // Yoyo 1 goes up and back to 10; yoyo 2 goes up again and ends at 20.
    EXPECT_EQ(y.values.back(), yoyo == 1 ? 10 : 20);
    EXPECT_EQ(now, 100 * (yoyo + 1));
  }

  Recorder f;
  int ends = 0;
  TTween<int> fin(f.Setter(), 10, 20, 100);
  fin.SetYoyo(1);
  fin.SetOnEnd([&] { ++ends; });
  fin.Update(0);
  fin.Update(50);
  // Finish jumps to the value the whole run would end at and runs onEnd once; a second Finish runs
  // nothing more.
  fin.Finish();
  EXPECT_EQ(f.values.back(), 10);  // would end at its start value
  fin.Finish();
  EXPECT_EQ(ends, 1);

  Recorder s;
  TTween<int> stop(s.Setter(), 0, 100, 100);
  stop.SetOnEnd([&] { ++ends; });
  stop.Update(0);
  stop.Update(40);
  // Stop keeps the last value, 40. The next Update reports done without setting a value, and onEnd
  // does not run, so ends stays 1.
  stop.Stop();
  EXPECT_TRUE(stop.Update(80));
  EXPECT_EQ(s.values.back(), 40);
  EXPECT_EQ(ends, 1);
}

TEST(Tween, QueueRunsInOrderAndRegistryHandles) {
  Recorder a, b;
  auto queue = std::make_unique<CTweenQueue>();
  queue->Push(std::make_unique<TTween<int>>(a.Setter(), 0, 10, 100));
  queue->Push(std::make_unique<TTween<int>>(b.Setter(), 50, 60, 100));

  CTweenRegistry& registry = CTweenRegistry::GetInstance();
  const int first = registry.Register(std::move(queue));
  int endCount = 0;
  // A null setter is accepted; this tween lasts only 10 ms.
  auto single = std::make_unique<TTween<int>>(nullptr, 0, 1, 10);
  single->SetOnEnd([&] {
    ++endCount;
    registry.Register(std::make_unique<TTween<int>>(nullptr, 0, 1, 1000));  // registering inside a pass
  });
  const int second = registry.Register(std::move(single));
  EXPECT_GT(second, first);

  registry.UpdateTweens(0);
  EXPECT_TRUE(b.values.empty());  // "from" of the second is not applied before its turn
  // At 100 the first queued tween ends and the second starts in the same frame at 50. The single
  // tween, which ran from 0 to 10, has ended and been removed.
  registry.UpdateTweens(100);     // first ends; second starts in the same frame
  EXPECT_EQ(a.values.back(), 10);
  EXPECT_EQ(b.values, (std::vector<int>{50}));
  EXPECT_FALSE(registry.IsRegistered(second));
  EXPECT_EQ(endCount, 1);
  registry.UpdateTweens(150);
  EXPECT_EQ(b.values.back(), 55);
  registry.UpdateTweens(200);
  EXPECT_FALSE(registry.IsRegistered(first));
  // The queue ended at 200; only the 1000 ms tween registered inside onEnd remains.
  EXPECT_EQ(registry.GetCount(), 1u);
  const int third = registry.Register(std::make_unique<CTweenQueue>());
  // The registration inside the pass took a handle after second, so third lies further on.
  EXPECT_GT(third, second + 1);
  registry.DeleteAllTweens();
  EXPECT_EQ(registry.Find(third), nullptr);
  CTweenRegistry::DeleteInstance();
}
