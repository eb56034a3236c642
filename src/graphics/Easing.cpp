/*
 * Evaluates the easing curve chosen by number at elapsed time t of duration d, going from b by
 * change c. u is the fraction of the duration elapsed; w is time in half-durations, so in-out
 * curves run the in-curve while w < 1 and a mirrored out-curve from w - 2 afterwards. Bounce and
 * the elastic shape are shared helpers, and EaseFromName maps names to the same numbers by table
 * position.
 */
#include "graphics/Easing.h"

#include <cmath>

namespace virelle {

namespace {

// The constants are single-precision values used in double arithmetic.
constexpr double kHalfPi = static_cast<double>(1.5707964f);
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr double kTwoPi = static_cast<double>(6.2831855f);
constexpr double kBackScale = static_cast<double>(1.525f);
constexpr double kDefaultOvershoot = 1.70158;

// Four parabolas of equal curvature joined at the segment limits; the first reaches c at x = 4/11,
// since 7.5625 * 16/121 = 1, and the last gives 7.5625/484 + 0.984375 = 1 at x = 1, up to the
// float rounding of the constants.
double Bounce(double t, double c, double d) {
  const double x = t / d;
  if (x < static_cast<double>(0.36363637f)) return c * (7.5625 * x * x);
  if (x < static_cast<double>(0.72727275f)) {
    const double y = x - static_cast<double>(0.54545456f);
    return c * (7.5625 * y * y + 0.75);
  }
  if (x < static_cast<double>(0.90909094f)) {
    const double y = x - static_cast<double>(0.8181818f);
    return c * (7.5625 * y * y + 0.9375);
  }
  const double y = x - static_cast<double>(0.95454544f);
  return c * (7.5625 * y * y + 0.984375);
}

// Amplitude and phase shift of the elastic curves.
void ElasticShape(double c, double p, double& a, double& sigma) {
  // An amplitude of 0, or one below the truncated size of the change, is replaced by c with a
  // quarter-period phase; otherwise the phase satisfies sin(2π sigma / p) = c/a. Example: c 100
  // and a 0 give a 100 and sigma p/4.
  if (a == 0 || a < std::trunc(std::fabs(c))) {
    a = c;
    sigma = p / 4;
  } else {
    sigma = p / kTwoPi * std::asin(c / a);
  }
}

}  // namespace

double Ease(int ease, double t, double b, double c, double d, double overshoot, double period) {
  const double u = t / d;
  const double w = t / (d / 2);
  // An overshoot of 0 selects the default 1.70158; for the elastic curves the same argument is the
  // amplitude instead.
  const double s = overshoot != 0 ? overshoot : kDefaultOvershoot;
  switch (ease) {
    case EASE_IN_QUAD: return b + c * u * u;
    case EASE_OUT_QUAD: return b - c * u * (u - 2);
    case EASE_INOUT_QUAD: {
      if (w < 1) return b + c / 2 * w * w;
      const double v = w - 1;
      return b - c / 2 * (v * (v - 2) - 1);
    }
    case EASE_IN_CUBIC: return b + c * u * u * u;
    case EASE_OUT_CUBIC: return b + c * (std::pow(u - 1, 3) + 1);
    case EASE_INOUT_CUBIC: return w < 1 ? b + c / 2 * w * w * w : b + c / 2 * (std::pow(w - 2, 3) + 2);
    case EASE_IN_QUART: return b + c * std::pow(u, 4);
    case EASE_OUT_QUART: return b - c * (std::pow(u - 1, 4) - 1);
    case EASE_INOUT_QUART: return w < 1 ? b + c / 2 * std::pow(w, 4) : b - c / 2 * (std::pow(w - 2, 4) - 2);
    case EASE_IN_QUINT: return b + c * std::pow(u, 5);
    case EASE_OUT_QUINT: return b + c * (std::pow(u - 1, 5) + 1);
    case EASE_INOUT_QUINT: return w < 1 ? b + c / 2 * std::pow(w, 5) : b + c / 2 * (std::pow(w - 2, 5) + 2);
    // The endpoints are special-cased because the exponential never reaches its limit: at t = 0,
    // 2^-10 would give b + c/1024 rather than b.
    case EASE_IN_EXPO: return t == 0 ? b : b + c * std::pow(2, 10 * (u - 1));
    case EASE_OUT_EXPO: return t == d ? b + c : b + c * (1 - std::pow(2, -10 * u));
    case EASE_INOUT_EXPO:
      if (t == 0) return b;
      if (t == d) return b + c;
      if (w < 1) return b + c / 2 * std::pow(2, 10 * (w - 1));
      return b + c / 2 * (2 - std::pow(2, -10 * (w - 1)));
    case EASE_IN_CIRC: return b - c * (std::sqrt(1 - u * u) - 1);
    case EASE_OUT_CIRC: return b + c * std::sqrt(1 - (u - 1) * (u - 1));
    case EASE_INOUT_CIRC:
      if (w < 1) return b - c / 2 * (std::sqrt(1 - w * w) - 1);
      return b + c / 2 * (std::sqrt(1 - (w - 2) * (w - 2)) + 1);
    case EASE_IN_SINE: return b + c - c * std::cos(u * kHalfPi);
    case EASE_OUT_SINE: return b + c * std::sin(u * kHalfPi);
    case EASE_INOUT_SINE: return b - c / 2 * (std::cos(kPi * u) - 1);
    case EASE_IN_BACK: return b + c * u * u * ((s + 1) * u - s);
    case EASE_OUT_BACK: return b + c * ((u - 1) * (u - 1) * ((s + 1) * (u - 1) + s) + 1);
    case EASE_INOUT_BACK: {
      const double s2 = s * kBackScale;
      if (w < 1) return b + c / 2 * (w * w * ((s2 + 1) * w - s2));
      return b + c / 2 * ((w - 2) * (w - 2) * ((s2 + 1) * (w - 2) + s2) + 2);
    }
    case EASE_IN_ELASTIC: {
      if (t == 0) return b;
      if (u == 1) return b + c;
      // The default period is 0.3 of the duration (0.45 for in-out); d * (u - 1) is t - d, in the
      // same time units as p.
      const double p = period != 0 ? period : d * 0.3;
      double a = overshoot, sigma = 0;
      ElasticShape(c, p, a, sigma);
      return b - a * std::pow(2, 10 * (u - 1)) * std::sin((d * (u - 1) - sigma) * kTwoPi / p);
    }
    case EASE_OUT_ELASTIC: {
      if (t == 0) return b;
      if (u == 1) return b + c;
      const double p = period != 0 ? period : d * 0.3;
      double a = overshoot, sigma = 0;
      ElasticShape(c, p, a, sigma);
      return b + c + a * std::pow(2, -10 * u) * std::sin((d * u - sigma) * kTwoPi / p);
    }
    case EASE_INOUT_ELASTIC: {
      if (t == 0) return b;
      if (w == 2) return b + c;
      const double p = period != 0 ? period : d * 0.45;
      double a = overshoot, sigma = 0;
      ElasticShape(c, p, a, sigma);
      if (w < 1) return b - 0.5 * a * std::pow(2, 10 * (w - 1)) * std::sin((d * (w - 1) - sigma) * kTwoPi / p);
      return b + c + 0.5 * a * std::pow(2, -10 * (w - 1)) * std::sin((d * (w - 1) - sigma) * kTwoPi / p);
    }
    // The in-bounce is the out-bounce run backwards: at t = 0, Bounce(d) is c, so the result is b.
    case EASE_IN_BOUNCE: return b + c - Bounce(d - t, c, d);
    case EASE_OUT_BOUNCE: return b + Bounce(t, c, d);
    case EASE_INOUT_BOUNCE:
      if (t < d / 2) return b + (c - Bounce(d - 2 * t, c, d)) / 2;
      return b + c / 2 + Bounce(2 * t - d, c, d) / 2;
    // Linear covers EASE_LINEAR and every number outside 1 to 30.
    default: return b + t * (c / d);
  }
}

int EaseFromName(const std::string& name) {
  // Entries must follow the enum order; slot 0 is never compared because the loop starts at 1, so
  // no name maps to linear except by falling through.
  static const char* const kNames[EASE_COUNT] = {
      "",
      "easein_quad", "easeout_quad", "easeinout_quad",
      "easein_cubic", "easeout_cubic", "easeinout_cubic",
      "easein_quart", "easeout_quart", "easeinout_quart",
      "easein_quint", "easeout_quint", "easeinout_quint",
      "easein_expo", "easeout_expo", "easeinout_expo",
      "easein_circ", "easeout_circ", "easeinout_circ",
      "easein_sine", "easeout_sine", "easeinout_sine",
      "easein_back", "easeout_back", "easeinout_back",
      "easein_elastic", "easeout_elastic", "easeinout_elastic",
      "easein_bounce", "easeout_bounce", "easeinout_bounce",
  };
  for (int i = 1; i < EASE_COUNT; ++i)
    if (name == kNames[i]) return i;
  return EASE_LINEAR;
}

}  // namespace virelle
