/*
 * Loads an icon as a mask, tints it and draws it centred, for the widget itself or for any painter
 * through the static draw. Each paint looks up the current name and colour in a shared cache of
 * tinted copies, so the setters only store the value and ask for a repaint.
 */
#include "Components/Icon.h"

#include "Components/KitAccessibility.h"
#include "Components/VectorImage.h"

#include <QPainter>

#include <cmath>
#include <unordered_map>

namespace {

QRectF centred(const QRectF& square, QSizeF size) {
  return QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Rounds up so a fractional size is not cut off: 14.5 takes 15.
int side(double size) { return static_cast<int>(std::ceil(size)); }

// Tinted copies per icon image and colour: rows of a list repaint the same few often.
const QImage& tintedCopy(const QImage& mask, const QString& key, const QColor& color) {
  // Entries stay for the life of the program, and unordered_map keeps references to them valid
  // when it grows, so the returned reference outlasts later insertions.
  static std::unordered_map<QString, QImage> copies;
  // Uses 16 bits per channel, alpha included, so colours that differ only slightly do not share a
  // copy.
  const QString k = key + QLatin1Char('#') + QString::number(color.rgba64(), 16);
  auto hit = copies.find(k);
  if (hit == copies.end()) hit = copies.emplace(k, VectorImage::tinted(mask, color)).first;
  return hit->second;
}

}

Icon::Icon(IconName name, double size, QColor color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(std::move(color)) {
  KitAccessibility::install();
  setFixedSize(side(size_), side(size_));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void Icon::setName(IconName name) {
  if (name_ == name) return;
  name_ = name;
  update();
}

void Icon::setColor(const QColor& color) {
  if (color_ == color) return;
  color_ = color;
  update();
}

QSize Icon::sizeHint() const { return {side(size_), side(size_)}; }

bool Icon::draw(QPainter& painter, const QRectF& square, IconName name, double size, const QColor& color) {
  const QImage* image = VectorImage::load(toString(name), QStringLiteral("Icons"), size, true);
  if (!image) return false;
  // The key must be made from the same name, folder and size as the load above, or a copy of
  // another mask could be returned.
  const QImage& tint = tintedCopy(*image, VectorImage::key(toString(name), QStringLiteral("Icons"), size), color);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The device-independent size keeps dense images at their logical size: 32 pixels at ratio 2
  // cover 16.
  painter.drawImage(centred(square, image->deviceIndependentSize()), tint);
  painter.restore();
  return true;
}

void Icon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, rect(), name_, size_, color_);
}
