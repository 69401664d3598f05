/*
 * Draws a pill-shaped bar that is either filled to an animated fraction or crossed by a moving
 * segment. setValue switches between the two modes, and a FrameTicker exists only while the
 * fraction is unknown.
 */
#include "Components/TessikProgress.h"

#include "Components/FrameClock.h"
#include "Core/Theme.h"

#include <QPainter>

#include <cmath>

TessikProgress::TessikProgress(std::optional<double> value, double height, QWidget* parent)
    : QWidget(parent), value_(value), height_(height), shown_(value.value_or(0)) {
  setFixedHeight(static_cast<int>(std::ceil(height)));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&shown_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  setValue(value);
}

// On a bar 200 wide and 6 high, 0.5 gives 100, 0.01 gives 6 rather than 2, and 1.5 gives 200. NaN
// counts as 0.
double TessikProgress::fillWidth(double value, double height, double width) {
  if (std::isnan(value)) value = 0;
  return std::max(height, std::min(width * value, width));
}

// The segment starts wholly left of the bar and ends wholly right of it, so its jump back is
// hidden by the clip in draw. For width 200 at 0.6 s the phase is 0.5, the left edge 65 and the
// width 70. fmod keeps the sign, so a negative time is shifted up by one cycle.
std::pair<double, double> TessikProgress::segment(double seconds, double width) {
  double phase = std::fmod(seconds, 1.2) / 1.2;
  if (phase < 0) phase += 1;
  return {(phase * 1.35 - 0.35) * width, 0.35 * width};
}

void TessikProgress::setValue(std::optional<double> value) {
  value_ = value;
  if (value_) {
    delete ticker_;
    ticker_ = nullptr;
    shown_.setTarget(*value_, Motion::easeOut(0.2));
  } else if (!ticker_) {
    ticker_ = new FrameTicker(this);
  }
  update();
}

void TessikProgress::draw(QPainter& painter, const QRectF& bar, std::optional<double> fill, double seconds) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shape = Theme::pill(bar);
  painter.setClipPath(shape);
  painter.fillPath(shape, Theme::track);
  QRectF part;
  if (fill) {
    part = QRectF(bar.left(), bar.top(), fillWidth(*fill, bar.height(), bar.width()), bar.height());
  } else {
    const auto [left, width] = segment(seconds, bar.width());
    part = QRectF(bar.left() + left, bar.top(), width, bar.height());
  }
  painter.fillPath(Theme::pill(part), Theme::brand);
  painter.restore();
}

QSize TessikProgress::sizeHint() const { return {200, static_cast<int>(std::ceil(height_))}; }

void TessikProgress::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bar(0, 0, width(), height_);
  if (value_) draw(painter, bar, shown_.toDouble(), 0);
  else draw(painter, bar, std::nullopt, FrameClock::now());
}
