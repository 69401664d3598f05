/*
 * Maps progress from 0 to 1 onto an eased value, by a cubic Bezier curve or a damped spring, and
 * converts easing names and curves for storage. Both mappings treat negative or NaN progress as 0
 * and return exactly 1 from 1 onwards. Neither keeps any state between calls.
 */
#include "Features/Captions/Engine/CaptionEasing.h"

#include "Core/JsonFields.h"

#include <cmath>
#include <numbers>

namespace {
constexpr EnumNames<CaptionEasing, 6> easingNames{
    {u"linear", u"easeOut", u"easeInOut", u"overshoot", u"spring", u"custom"}};

// Negative and NaN count as 0.
double nonNegative(double t) { return t >= 0 ? t : 0; }
}  // namespace

QString toString(CaptionEasing value) { return easingNames.name(value); }
std::optional<CaptionEasing> captionEasingFrom(QStringView name) { return easingNames.from(name); }

double EasingCurve::operator()(double x) const noexcept {
  const double p = std::min(nonNegative(x), 1.0);
  if (p >= 1) return 1;
  if (p <= 0) return 0;
  // Polynomial coefficients of the curve in its parameter s. With the default points, s = 0.5
  // gives x = 0.50375 and y = 0.875, so the s that belongs to x has to be found before y can be
  // computed.
  const double cx = 3 * x1, bx = 3 * (x2 - x1) - cx, ax = 1 - cx - bx;
  const double cy = 3 * y1, by = 3 * (y2 - y1) - cy, ay = 1 - cy - by;
  const auto X = [&](double s) { return ((ax * s + bx) * s + cx) * s; };
  const auto slope = [&](double s) { return (3 * ax * s + 2 * bx) * s + cx; };
  const auto Y = [&](double s) { return ((ay * s + by) * s + cy) * s; };

  // Newton's method first; a nearly flat slope would throw s far off, so that case goes to
  // bisection.
  double s = p;
  for (int round = 0; round < 8; ++round) {
    const double e = X(s) - p;
    if (std::abs(e) < 1e-6) return Y(s);
    const double d = slope(s);
    if (std::abs(d) <= 1e-6) break;
    s -= e / d;
  }
  // Bisection relies on X rising with s, which holds while x1 and x2 lie in 0..1.
  double lo = 0, hi = 1;
  s = p;
  for (int round = 0; round < 40; ++round) {
    const double v = X(s);
    if (std::abs(v - p) < 1e-6) return Y(s);
    if (p > v)
      lo = s;
    else
      hi = s;
    s = (lo + hi) / 2;
  }
  return Y(s);
}

QJsonObject toJson(const EasingCurve& c) {
  return {{QStringLiteral("x1"), JsonFields::finite(c.x1, u"x1")},
          {QStringLiteral("y1"), JsonFields::finite(c.y1, u"y1")},
          {QStringLiteral("x2"), JsonFields::finite(c.x2, u"x2")},
          {QStringLiteral("y2"), JsonFields::finite(c.y2, u"y2")}};
}

EasingCurve easingCurveFromJson(const QJsonObject& o) {
  return {JsonFields::number(o, u"x1"), JsonFields::number(o, u"y1"), JsonFields::number(o, u"x2"),
          JsonFields::number(o, u"y2")};
}

namespace CaptionEasings {

double spring(double t, double bounce, double stiffness) noexcept {
  const double p = nonNegative(t);
  if (p >= 1) return 1;
  const double omega = stiffness * std::numbers::pi;
  // Falls to 0 at p = 1 and takes the leftover swing with it, so the end has no jump.
  const double fade = 1 - p * p * p * p;
  if (bounce > 0.0001) {
    const double l = std::log(std::min(bounce, 0.99));
    // The damping ratio whose first overshoot, before fading, equals bounce: 0.1 gives about 0.59.
    const double zeta = -l / std::sqrt(l * l + std::numbers::pi * std::numbers::pi);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * p) *
                   (std::cos(omegaD * p) + (zeta * omega / omegaD) * std::sin(omegaD * p)) * fade;
  }
  // Critical damping, which approaches 1 without overshooting.
  return 1 - std::exp(-omega * p) * (1 + omega * p) * fade;
}

}  // namespace CaptionEasings
