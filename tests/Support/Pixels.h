#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace TestSupport {

// The pixel a colour leaves when painted over an opaque background.
inline QRgb composited(const QColor& background, const QColor& paint) {
  QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.fillRect(image.rect(), paint);
  painter.end();
  return image.pixel(0, 0);
}

// Equal within a few steps per channel (antialiased edges, rounding of blends).
inline bool nearPixel(QRgb a, QRgb b, int tolerance = 3) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

}
