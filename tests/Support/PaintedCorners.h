#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QWidget>

namespace TestSupport {

// The widget and its children drawn over a marker colour that nothing in the
// interface uses, so a pixel still holding it was left unpainted.
inline const QColor marker{255, 0, 0};
inline QImage overMarker(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(marker);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Which of the pixels in the outer rows next to each corner were painted:
// none for a widget that keeps to rounded corners.
inline QList<QPoint> paintedCorners(const QImage& image) {
  const int w = image.width(), h = image.height();
  QList<QPoint> painted;
  for (const QPoint corner : {QPoint(1, 0), QPoint(w - 2, 0), QPoint(1, h - 1), QPoint(w - 2, h - 1)})
    if (image.pixelColor(corner) != marker) painted << corner;
  return painted;
}

}
