#pragma once

#include <QColor>

// The colour a fraction t of the way from a to b, each channel (alpha too) in a straight line.
inline QColor mixColor(const QColor& a, const QColor& b, double t) {
  const auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                          lerp(a.alphaF(), b.alphaF()));
}
