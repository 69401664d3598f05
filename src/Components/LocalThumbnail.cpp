/*
 * Paints an image, or an icon when there is none, into a rounded tile whose height follows from
 * the width. The constructor fixes the size, so setImage only needs a repaint; painting asks
 * sourceRect which part of the image to show.
 */
#include "Components/LocalThumbnail.h"

#include "Components/KitAccessibility.h"
#include "Components/Icon.h"
#include "Core/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

LocalThumbnail::LocalThumbnail(std::optional<QImage> image, IconName icon, double width, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), icon_(icon), width_(width) {
  KitAccessibility::install();
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LocalThumbnail::setImage(std::optional<QImage> image) {
  image_ = std::move(image);
  update();
}

QSize LocalThumbnail::sizeHint() const {
  // The height is rounded on its own: a width of 150 gives 84.375, so 84.
  return {static_cast<int>(std::round(width_)), static_cast<int>(std::round(width_ * 9 / 16))};
}

QRectF LocalThumbnail::sourceRect(QSizeF image, QSizeF tile) {
  // An empty size would mean dividing by zero below.
  if (image.isEmpty() || tile.isEmpty()) return {};
  // The larger ratio makes the image cover the tile both ways. A 1000 by 1000 image in a 160 by 90
  // tile scales by 0.16, so 1000 by 562.5 of it shows, starting at y 218.75.
  const double scale = std::max(tile.width() / image.width(), tile.height() / image.height());
  const QSizeF shown(tile.width() / scale, tile.height() / scale);
  return {(image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(), shown.height()};
}

void LocalThumbnail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF tile(0, 0, width_, width_ * 9 / 16);
  const QPainterPath shape = Theme::continuous(tile, 8);
  painter.setClipPath(shape);
  painter.fillPath(shape, Theme::fill);
  if (image_ && !image_->isNull()) {
    painter.drawImage(tile, *image_, sourceRect(QSizeF(image_->size()), tile.size()));
  } else {
    Icon::draw(painter, tile, icon_, 16, Theme::iconMuted);
  }
  painter.setClipping(false);
  // Inset by half the pen's width, with the radius reduced to match, so the one-pixel line lies
  // wholly inside the tile.
  const QPainterPath border = Theme::continuous(tile.adjusted(0.5, 0.5, -0.5, -0.5), 7.5);
  painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(border);
}
