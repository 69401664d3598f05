#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

enum class CaptionEasing { linear, easeOut, easeInOut, overshoot, spring, custom };

QString toString(CaptionEasing value);
std::optional<CaptionEasing> captionEasingFrom(QStringView name);

// A cubic Bezier curve from (0, 0) to (1, 1) through two control points.
struct EasingCurve {
  double x1 = 0.33;
  double y1 = 1;
  double x2 = 0.68;
  double y2 = 1;

  // The curve's y at x; x is clamped to 0..1, y is not (overshooting curves leave it).
  double operator()(double x) const noexcept;

  bool operator==(const EasingCurve&) const = default;
};

QJsonObject toJson(const EasingCurve& curve);
EasingCurve easingCurveFromJson(const QJsonObject& object);

namespace CaptionEasings {

// A damped oscillation forced to end at exactly 1; `bounce` is the first overshoot's fraction.
double spring(double progress, double bounce, double stiffness) noexcept;

}  // namespace CaptionEasings
