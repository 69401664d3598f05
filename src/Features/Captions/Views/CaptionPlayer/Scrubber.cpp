/*
 * Draws a playback bar and turns pointer positions into seek times. While a drag lasts, dragging_
 * holds the pointer's time and takes the place of value_ in painting; each seek goes out through
 * onSeek_, with false during the drag and true for the release or a five-second step. Seeking
 * leaves value_ alone, so the owner has to send the new time back through setValue. An
 * accessibility adapter presents the same widget as a slider.
 */
#include "Features/Captions/Views/CaptionPlayer/Scrubber.h"

#include "Components/InstantHover.h"
#include "Core/DisplayFormat.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

class ScrubberAccessible : public QAccessibleWidget {
public:
  explicit ScrubberAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

  int childCount() const override { return 0; }
  QString text(QAccessible::Text t) const override {
    const auto* bar = static_cast<const Scrubber*>(widget());
    if (t == QAccessible::Name) return QStringLiteral("Playback position");
    if (t == QAccessible::Value) return Format::clock(bar->value());
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    auto* bar = static_cast<Scrubber*>(widget());
    if (name == increaseAction()) bar->increment();
    else if (name == decreaseAction()) bar->decrement();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Returning null for other classes lets Qt go on to its other accessibility factories.
QAccessibleInterface* scrubberFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("Scrubber") && object && object->isWidgetType())
    return new ScrubberAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

Scrubber::Scrubber(OnSeek onSeek, QWidget* parent)
    : QWidget(parent), onSeek_(std::move(onSeek)), knob_(new AnimatedValue(0.0, this)) {
  // The static initializer runs once per process, so further scrubbers don't install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(scrubberFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(QStringLiteral("Playback position"));
  setFixedHeight(20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
  connect(knob_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

double Scrubber::fraction(std::optional<double> dragging, double value, double total) {
  if (total <= 0) return 0;
  const double f = dragging.value_or(value) / total;
  // NaN would pass through clamp unchanged, so it is tested first.
  return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

double Scrubber::position(double x, double width, double total) {
  // With no usable width, x is taken as a fraction already, which avoids dividing by zero.
  // Otherwise x 50 on a width of 200 with a total of 60 gives 15.
  if (width < 1) return total * std::clamp(x, 0.0, 1.0);
  return total * std::clamp(x / width, 0.0, 1.0);
}

QRectF Scrubber::track(double width, double height) {
  return QRectF(knobRoom, height / 2 - 2, std::max(0.0, width - 2 * knobRoom), 4);
}

QRectF Scrubber::knob(double width, double height, double f) {
  const QRectF bar = track(width, height);
  return QRectF(bar.left() + bar.width() * f - 6, height / 2 - 6, 12, 12);
}

void Scrubber::setValue(double value) {
  if (value == value_) return;
  value_ = value;
  // During a drag the bar shows dragging_, so a new value is stored without a repaint.
  if (!dragging_) update();
}

void Scrubber::setTotal(double total) {
  if (total == total_) return;
  total_ = total;
  update();
}

void Scrubber::increment() {
  if (onSeek_) onSeek_(value_ + 5, true);
}

void Scrubber::decrement() {
  if (onSeek_) onSeek_(value_ - 5, true);
}

void Scrubber::followKnob() {
  // The drag counts as well as the hover, so the knob stays visible when the pointer leaves the
  // widget mid-drag.
  knob_->setTarget(hovering_ || dragging_ ? 1.0 : 0.0, Motion::hover(), InstantHover::of(this));
}

void Scrubber::setHovering(bool on) {
  if (on == hovering_) return;
  hovering_ = on;
  followKnob();
}

void Scrubber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double f = fraction(dragging_, value_, total_);
  const QRectF bar = track(width(), height());
  p.setBrush(Theme::track);
  p.drawPath(Theme::pill(bar));
  p.setBrush(Theme::ink);
  // The minimum of 4 equals the bar's height, so the fill is still a round dot at time zero.
  p.drawPath(Theme::pill(QRectF(bar.topLeft(), QSizeF(std::max(4.0, bar.width() * f), bar.height()))));
  if (const double opacity = knob_->toDouble(); opacity > 0) {
    p.setOpacity(opacity);
    p.drawEllipse(knob(width(), height(), f));
  }
}

void Scrubber::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = position(event->position().x() - knobRoom, track(width(), height()).width(), total_);
  followKnob();
  update();
  if (onSeek_) onSeek_(*dragging_, false);
}

void Scrubber::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking also delivers moves with no button held; those must not seek.
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  const double at = position(event->position().x() - knobRoom, track(width(), height()).width(), total_);
  if (at == *dragging_) return;
  dragging_ = at;
  update();
  if (onSeek_) onSeek_(at, false);
}

void Scrubber::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
  const double at = position(event->position().x() - knobRoom, track(width(), height()).width(), total_);
  // From here painting uses value_ again. update() only schedules a paint, so a setValue made
  // inside the callback below is in place before the bar is redrawn.
  dragging_.reset();
  followKnob();
  update();
  if (onSeek_) onSeek_(at, true);
}

void Scrubber::enterEvent(QEnterEvent*) { setHovering(true); }

void Scrubber::leaveEvent(QEvent*) { setHovering(false); }
