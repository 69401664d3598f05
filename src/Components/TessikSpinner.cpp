/*
 * Paints an open arc whose angle follows from the clock alone, so no angle is stored between
 * frames. paintEvent passes the present FrameClock time to the static draw, which turns it into
 * degrees through rotation and can paint into any painter, with or without a widget.
 */
#include "Components/TessikSpinner.h"

#include "Components/FrameClock.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TessikSpinner::TessikSpinner(QColor tint, double size, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), size_(size), ticker_(new FrameTicker(this)) {
  const int side = static_cast<int>(std::ceil(size));
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The stroke is 13 % of the size with a floor of 1.5: size 20 gives 2.6, size 10 gives 1.5 instead
// of 1.3.
double TessikSpinner::lineWidth(double size) { return std::max(size * 0.13, 1.5); }

double TessikSpinner::rotation(double seconds) {
  // fmod keeps the sign of its first argument, so a negative time gives a negative phase, which
  // the next line raises by one turn. At 0.35 s the phase is 0.5 and the angle 180.
  const double phase = std::fmod(seconds, 0.7) / 0.7;
  return (phase < 0 ? phase + 1 : phase) * 360;
}

void TessikSpinner::draw(QPainter& painter, const QRectF& square, const QColor& tint, double seconds) {
  const double size = std::min(square.width(), square.height());
  const QRectF box(square.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.center());
  painter.rotate(rotation(seconds));
  painter.translate(-box.center());
  QPen pen(tint, lineWidth(size));
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Starts at three o'clock and runs clockwise, like a trimmed circle.
  QPainterPath arc;
  const QRectF ring = box.adjusted(1, 1, -1, -1);
  arc.arcMoveTo(ring, 0);
  // Qt counts arc angles counter-clockwise, hence the minus sign; the sweep is 244.8 degrees.
  arc.arcTo(ring, 0, -0.68 * 360);
  painter.drawPath(arc);
  painter.restore();
}

void TessikSpinner::setTint(const QColor& tint) {
  tint_ = tint;
  update();
}

QSize TessikSpinner::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void TessikSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, QRectF(0, 0, size_, size_), tint_, FrameClock::now());
}
