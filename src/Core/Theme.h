#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

// The fixed dark palette. Opaque tokens are sRGB bytes; the translucent ones
// are white at an opacity, so they lighten whatever lies beneath evenly.
namespace Theme {

inline const QColor shell{0x13, 0x13, 0x13};
inline const QColor panel{0x18, 0x18, 0x18};
inline const QColor card{0x1D, 0x1D, 0x1D};
inline const QColor control{0x20, 0x20, 0x20};
inline const QColor raised{0x2A, 0x2A, 0x2A};
inline const QColor fill = QColor::fromRgbF(1, 1, 1, 0.06f);
inline const QColor fillHover = QColor::fromRgbF(1, 1, 1, 0.10f);
inline const QColor rowHover = QColor::fromRgbF(1, 1, 1, 0.04f);
inline const QColor track = QColor::fromRgbF(1, 1, 1, 0.09f);
inline const QColor hairline = QColor::fromRgbF(1, 1, 1, 0.05f);
inline const QColor ink{0xF2, 0xF2, 0xF2};
inline const QColor inverse{0x14, 0x14, 0x14};
inline const QColor textSecondary{0xA6, 0xA6, 0xA6};
inline const QColor textTertiary{0x8C, 0x8C, 0x8C};
inline const QColor iconMuted{0x7D, 0x7D, 0x7D};
inline const QColor brand{0xFF, 0x6A, 0x1F};
inline const QColor azure{0x3D, 0x9B, 0xFF};
inline const QColor success{0x3D, 0xD6, 0x8C};
inline const QColor danger{0xFF, 0x63, 0x69};
inline const QColor dangerText{0xFF, 0x95, 0x92};

// The capsule: corner radius half the shorter side, circular corners.
inline QPainterPath pill(const QRectF& rect) {
  QPainterPath path;
  const qreal radius = std::min(rect.width(), rect.height()) / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// A rounded rectangle with continuous corners: the curvature eases in along
// the sides instead of jumping onto a circular arc. Falls back to circular
// corners where the sides are too short for the longer easing.
inline QPainterPath continuous(const QRectF& rect, double radius) {
  QPainterPath path;
  const double limit = std::min(rect.width(), rect.height()) / 2;
  const double r = std::min(radius, limit);
  if (r <= 0) {
    path.addRect(rect);
    return path;
  }
  if (1.52866 * r > limit) {
    path.addRoundedRect(rect, r, r);
    return path;
  }
  const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
  // One corner in a frame where (cx, cy) is the corner point and (dx, dy)
  // point into the rectangle along the incoming and outgoing sides.
  const auto corner = [&](double cx, double cy, QPointF in, QPointF out) {
    const auto at = [&](double a, double c) { return QPointF(cx, cy) + in * (a * r) + out * (c * r); };
    path.lineTo(at(1.52866, 0));
    path.cubicTo(at(1.08849, 0), at(0.86840, 0), at(0.66993, 0.06471));
    path.cubicTo(at(0.37408, 0.19046), at(0.19046, 0.37408), at(0.06471, 0.66993));
    path.cubicTo(at(0, 0.86840), at(0, 1.08849), at(0, 1.52866));
  };
  path.moveTo(l + 1.52866 * r, t);
  corner(rt, t, {-1, 0}, {0, 1});
  corner(rt, b, {0, -1}, {-1, 0});
  corner(l, b, {1, 0}, {0, -1});
  corner(l, t, {0, 1}, {1, 0});
  path.closeSubpath();
  return path;
}

}

// The ten-step type scale, in its fixed order.
enum class TypeStyle {
  pageTitle,
  dialogTitle,
  headline,
  body,
  bodyMedium,
  callout,
  calloutMedium,
  footnote,
  footnoteMedium,
  micro,
};

struct TypeMetrics {
  double size;  // points
  int weight;   // on the weight axis: 400, 500, 600

  bool operator==(const TypeMetrics&) const = default;
};

constexpr TypeMetrics metrics(TypeStyle style) {
  switch (style) {
    case TypeStyle::pageTitle: return {28, 600};
    case TypeStyle::dialogTitle: return {16, 600};
    case TypeStyle::headline: return {14, 600};
    case TypeStyle::body: return {14, 400};
    case TypeStyle::bodyMedium: return {14, 500};
    case TypeStyle::callout: return {13, 400};
    case TypeStyle::calloutMedium: return {13, 500};
    case TypeStyle::footnote: return {12, 400};
    case TypeStyle::footnoteMedium: return {12, 500};
    case TypeStyle::micro: return {11, 600};
  }
  return {14, 400};
}
