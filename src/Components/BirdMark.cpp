/*
 * Shows a vector image centred in a square, as a fixed-size widget or through draw() on another
 * painter; the constructor's test load decides whether the widget has any size and paints.
 */
#include "Components/BirdMark.h"

#include "Components/KitAccessibility.h"
#include "Components/VectorImage.h"

#include <QPainter>

#include <cmath>

namespace {

// Rounds up so a fractional size is not cut off: 20.5 gives 21.
int side(double size) { return static_cast<int>(std::ceil(size)); }

}

BirdMark::BirdMark(double size, QWidget* parent)
    : QWidget(parent),
      size_(size),
      present_(VectorImage::load(QStringLiteral("tessik"), QStringLiteral("Brands"), size, false) != nullptr) {
  KitAccessibility::install();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (present_) setFixedSize(side(size_), side(size_));
  else setFixedSize(0, 0);
}

QSize BirdMark::sizeHint() const { return present_ ? QSize(side(size_), side(size_)) : QSize(0, 0); }

bool BirdMark::draw(QPainter& painter, const QRectF& square, double size) {
  const QImage* image = VectorImage::load(QStringLiteral("tessik"), QStringLiteral("Brands"), size, false);
  if (!image) return false;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The device-independent size keeps a high-density image at its logical size: 40 pixels at ratio
  // 2 cover 20 units.
  painter.drawImage(QRectF(square.center() - QPointF(image->deviceIndependentSize().width() / 2, image->deviceIndependentSize().height() / 2), image->deviceIndependentSize()), *image);
  painter.restore();
  return true;
}

void BirdMark::paintEvent(QPaintEvent*) {
  if (!present_) return;
  QPainter painter(this);
  draw(painter, rect(), size_);
}
