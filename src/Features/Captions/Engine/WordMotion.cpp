/*
 * Turns a time into opacity, lift and scale through plain formulas that keep no state between
 * calls. For a whole caption the entrance is computed first and the exit is combined with it, so
 * both act at once when a caption is too short to hold them apart. The word curves take the time
 * since the word started and give the neutral value before it.
 */
#include "Features/Captions/Engine/WordMotion.h"

#include "Features/Captions/Engine/CaptionStyle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace WordMotions {

namespace {

double atLeastHundredth(double seconds) { return seconds < 0.01 ? 0.01 : seconds; }
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

CaptionMotion entrance(const CaptionStyle& style, double start, double end, double t, double em) noexcept {
  const double dt = t - start;
  const double d = atLeastHundredth(style.entranceDuration);
  const double p = unit(dt / d);
  const double e = style.entranceEase(p);
  const double a = style.entranceAmount;
  // pop and drop fade in over the first 3/11 of the entrance.
  const double quickFade = unit(dt / (d * 3.0 / 11.0));

  CaptionMotion m;
  switch (style.entrance) {
    case CaptionEntrance::none:
      break;
    case CaptionEntrance::fade:
      // Alpha is clamped, but lift and scale use e as it is, so an ease that goes past 1
      // overshoots their resting values.
      m.alpha = unit(e);
      break;
    case CaptionEntrance::slideUp:
      m.alpha = unit(e);
      m.lift = p < 1 ? -(1 - e) * em * a : 0;
      break;
    case CaptionEntrance::pop:
      m.alpha = quickFade;
      m.scale = p < 1 ? a + (1 - a) * e : 1;
      break;
    case CaptionEntrance::drop:
      m.alpha = quickFade;
      m.lift = p < 1 ? (1 - e) * em * a : 0;
      break;
  }

  if (style.exit != CaptionExit::none) {
    const double x = atLeastHundredth(style.exitDuration);
    const double q = unit((end - t) / x);
    // Halfway through the exit q is 0.5 and k is 0.25: the caption has sunk by 0.075 em or shrunk
    // to 0.9375.
    const double k = (1 - q) * (1 - q);
    m.alpha *= q;
    if (style.exit == CaptionExit::slideDown) m.lift += -0.3 * em * k;
    if (style.exit == CaptionExit::shrink) m.scale *= 1 - 0.25 * k;
    if (m.scale < 0) m.scale = 0;
  }
  return m;
}

double pop(double dt, double duration, double amount) noexcept {
  const double d = atLeastHundredth(duration);
  if (dt < 0) return 1;
  if (dt >= d) return popResting(amount);
  const double u = 0.28 * d;
  // Rises to 1 + amount at 28% of the duration, then falls to popResting without a jump. An amount
  // of 0.2 peaks at 1.2 and rests at 1.12.
  const double f = dt < u ? dt / u : 0.6 + 0.4 * std::max(0.0, 1 - (dt - u) / (d - u));
  return 1 + f * amount;
}

double bounce(double dt, double duration) noexcept {
  const double d = atLeastHundredth(duration);
  if (!(dt >= 0 && dt < d)) return 0;
  const double u = 0.265 * d;
  if (dt < u) return std::sin(dt / u * std::numbers::pi / 2);
  const double x = (dt - u) / (d - u);
  // Meets the sine at 1 and falls to 0.
  return (1 - 0.2 * x) * std::cos(std::numbers::pi * x / 2);
}

double appear(double dt, double duration, double amount) noexcept {
  const double d = atLeastHundredth(duration);
  if (!(dt >= 0 && dt < d)) return 1;
  const double v = std::min(dt / d, 1.0) - 1;
  // Runs from 0 to 1 and overshoots on the way: at half time b is about 1.088.
  const double b = 1 + 2.70158 * v * v * v + 1.70158 * v * v;
  return amount + (1 - amount) * b;
}

}  // namespace WordMotions
