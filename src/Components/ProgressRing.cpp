/*
 * Draws a ring whose arc follows an optional value, and a spinner while there is none. setValue
 * picks the mode: a value gives the eased fraction a new target, and its changes request repaints,
 * while an empty value keeps a FrameTicker alive. paintEvent reads the same value_ to choose what
 * to draw.
 */
#include "Components/ProgressRing.h"

#include "Components/FrameClock.h"
#include "Components/TessikSpinner.h"
#include "Core/Theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

ProgressRing::ProgressRing(std::optional<double> value, double size, double lineWidth, QWidget* parent)
    : QWidget(parent), value_(value), size_(size), lineWidth_(lineWidth), shown_(arcFraction(value.value_or(0))) {
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&shown_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  setValue(value);
}

double ProgressRing::arcFraction(double value) {
  // NaN compares false with everything, so it would pass through both std::min and std::max. Of
  // ordinary values, 1.7 gives 1 and -3 gives 0.02.
  if (std::isnan(value)) return 0.02;
  return std::max(std::min(value, 1.0), 0.02);
}

void ProgressRing::setValue(std::optional<double> value) {
  value_ = value;
  if (value_) {
    // The pointer is cleared after the delete so that a later empty value creates a ticker again.
    delete ticker_;
    ticker_ = nullptr;
    shown_.setTarget(arcFraction(*value_), Motion::easeOut(0.2));
  } else if (!ticker_) {
    ticker_ = new FrameTicker(this);
  }
  update();
}

void ProgressRing::draw(QPainter& painter, const QRectF& square, double fraction, double lineWidth) {
  // A pen straddles its path, so the ring is inset by half the line: width 4 in a 40 square leaves
  // a ring 36 across.
  const QRectF ring = square.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::track, lineWidth));
  painter.drawEllipse(ring);
  QPen pen(Theme::brand, lineWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  if (fraction >= 1) {
    painter.drawEllipse(ring);
  } else {
    QPainterPath arc;
    arc.arcMoveTo(ring, 90);
    // Qt counts angles counter-clockwise from three o'clock, so 90 is the top and a negative sweep
    // runs clockwise: 0.25 sweeps -90.
    arc.arcTo(ring, 90, -fraction * 360);
    painter.drawPath(arc);
  }
  painter.restore();
}

QSize ProgressRing::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF square(0, 0, size_, size_);
  if (!value_) TessikSpinner::draw(painter, square, Theme::brand, FrameClock::now());
  else draw(painter, square, shown_.toDouble(), lineWidth_);
}
