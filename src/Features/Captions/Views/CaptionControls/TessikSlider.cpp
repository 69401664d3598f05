/*
 * Draws a rail, a thumb and a right-aligned readout, and turns pointer positions and accessibility
 * actions into values. The static functions hold the arithmetic: resolve() maps a position to a
 * snapped value, fraction() maps the value back to a place on the rail. Input goes out through the
 * owner's callback only, and the picture changes when the owner calls setValue(). The dragging
 * flag pairs each began with one ended.
 */
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"

#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

constexpr double trackHeight = 22;
constexpr double railHeight = 4;
constexpr double thumbSide = 14;
constexpr double spacing = 10;
constexpr double readoutWidth = 44;

class SliderAccessible : public QAccessibleWidget {
public:
  explicit SliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

  int childCount() const override { return 0; }
  QString text(QAccessible::Text t) const override {
    const auto* slider = static_cast<const TessikSlider*>(widget());
    if (t == QAccessible::Name) return slider->label();
    if (t == QAccessible::Value) return slider->readout();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    auto* slider = static_cast<TessikSlider*>(widget());
    if (name == increaseAction()) slider->increment();
    else if (name == decreaseAction()) slider->decrement();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* sliderFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("TessikSlider") && object && object->isWidgetType())
    return new SliderAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

// An empty format falls back to integerFormat, so format_ can be called without a check elsewhere.
TessikSlider::TessikSlider(const QString& label, double value, Range range, double step, Format format,
                           OnChange onChange, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      range_(range),
      step_(step),
      format_(format ? std::move(format) : Format(&TessikSlider::integerFormat)),
      onChange_(std::move(onChange)) {
  static const bool installed = [] {
    QAccessible::installFactory(sliderFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(label_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(static_cast<int>(trackHeight));
  connect(&thumbScale_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  relayoutReadout();
}

void TessikSlider::setValue(double value) {
  if (value_ == value) return;
  value_ = value;
  relayoutReadout();
  update();
}

// The readout depends on the value and format alone, so a new range needs only a repaint.
void TessikSlider::setRange(Range range, double step) {
  range_ = range;
  step_ = step;
  update();
}

void TessikSlider::relayoutReadout() {
  readoutText_ = AlloText(format_(value_), TypeStyle::footnote, {.tabular = true, .alignment = Qt::AlignRight});
  readoutText_.layout(readoutWidth);
}

QString TessikSlider::integerFormat(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("0") : (value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞"));
  const double rounded = std::round(value);
  // A long long ends near 9.22e18 and casting a larger double is undefined, so such values are
  // printed as doubles.
  if (std::fabs(rounded) >= 9.2e18) return QString::number(rounded, 'f', 0);
  const auto whole = static_cast<long long>(rounded);
  return whole == 0 ? QStringLiteral("0") : QString::number(whole);
}

double TessikSlider::fraction(double value, Range range) {
  // Written as a negation so that NaN bounds count as an empty range too.
  if (!(range.lower < range.upper)) return 0;
  const double f = (value - range.lower) / (range.upper - range.lower);
  if (std::isnan(f)) return 0;
  return std::clamp(f, 0.0, 1.0);
}

double TessikSlider::snap(double value, double step) {
  // A step that is zero, negative or NaN means a continuous slider.
  if (!(step > 0)) return value;
  const double inverse = 1 / step;
  const double k = std::round(inverse);
  // With step 0.1, k is 10 and 0.68 becomes round(6.8) / 10 = 0.7. With step 0.3 the inverse 3.33
  // is not whole, so the plain multiple below is used.
  if (k >= 1 && std::fabs(inverse - k) < 1e-9 * k) return std::round(value * k) / k;
  return std::round(value / step) * step;
}

double TessikSlider::resolve(double x, double width, Range range, double step) {
  // The thumb's centre follows the pointer, so half a thumb at each end is out of reach. On a
  // track 200 wide, x = 7 gives 0, x = 100 gives 93 / 186 = 0.5 and x = 193 gives 1.
  double t = x - thumbSide / 2;
  if (width - thumbSide >= 1) t /= width - thumbSide;
  if (!(t > 0)) t = 0;  // negative or undefined
  t = std::min(t, 1.0);
  double v = range.lower + (range.upper - range.lower) * t;
  v = snap(v, step);
  // Clamped after snapping, because multiples count from zero and can leave the range: with
  // 0.2...1 and step 0.5, the value 0.2 snaps to 0 and is brought back to 0.2.
  return std::min(std::max(v, range.lower), range.upper);
}

double TessikSlider::adjusted(double value, int direction, Range range, double step) {
  const double d = step > 0 ? step : (range.upper - range.lower) / 20;
  double v = value + direction * d;
  v = snap(v, step);
  return std::min(std::max(v, range.lower), range.upper);
}

void TessikSlider::increment() {
  if (onChange_) onChange_(adjusted(value_, 1, range_, step_));
}

void TessikSlider::decrement() {
  if (onChange_) onChange_(adjusted(value_, -1, range_, step_));
}

QRectF TessikSlider::trackRect() const {
  return {0, 0, std::max(0.0, width() - spacing - readoutWidth), trackHeight};
}

QRectF TessikSlider::thumbRect() const {
  const QRectF track = trackRect();
  const double f = fraction(value_, range_);
  return {(track.width() - thumbSide) * f, (trackHeight - thumbSide) / 2, thumbSide, thumbSide};
}

void TessikSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Owners that disable a slider dim it.
  if (!isEnabled()) painter.setOpacity(0.4);
  const QRectF track = trackRect();
  const double railTop = (trackHeight - railHeight) / 2;
  painter.fillPath(Theme::pill({0, railTop, track.width(), railHeight}), Theme::track);
  // Never shorter than the rail is high, so the filled capsule keeps its round end at the lowest
  // value.
  const double fillWidth = std::max(railHeight, track.width() * fraction(value_, range_));
  QColor fill = Theme::ink;
  fill.setAlphaF(0.85f);
  painter.fillPath(Theme::pill({0, railTop, fillWidth, railHeight}), fill);

  const QRectF thumb = thumbRect();
  const double scale = thumbScale_.toDouble();
  const QPointF centre = thumb.center();
  const double side = thumbSide * scale;
  const QRectF scaled(centre.x() - side / 2, centre.y() - side / 2, side, side);
  // The shadow: black at 35 %, blurred about 2 pt, 1 pt down.
  for (int i = 2; i >= 1; --i) {
    // Two discs, grown by 1 and then by 0.5 on each side, overlap into a soft edge.
    QPainterPath halo;
    halo.addEllipse(scaled.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5));
    painter.fillPath(halo, QColor::fromRgbF(0, 0, 0, 0.35f / 2));
  }
  QPainterPath disc;
  disc.addEllipse(scaled);
  painter.fillPath(disc, Theme::ink);

  readoutText_.draw(painter, QPointF(track.right() + spacing, (trackHeight - readoutText_.size().height()) / 2),
                    Theme::textSecondary);
}

void TessikSlider::report(double x) {
  // The first report of a drag announces it before any change goes out, so the owner can open its
  // undo step in time.
  if (!dragging_) {
    dragging_ = true;
    thumbScale_.setTarget(1.1, Motion::hover());
    emit began();
  }
  if (onChange_) onChange_(resolve(x, trackRect().width(), range_, step_));
}

void TessikSlider::endDrag() {
  // Both a release and a hide end up here; the flag keeps ended from being sent twice or without a
  // drag.
  if (!dragging_) return;
  dragging_ = false;
  thumbScale_.setTarget(1.0, Motion::hover());
  emit ended();
}

void TessikSlider::mousePressEvent(QMouseEvent* event) {
  // Presses on the readout column or with another button are left to the parent.
  if (event->button() != Qt::LeftButton || !trackRect().contains(event->position())) {
    event->ignore();
    return;
  }
  report(event->position().x());
}

void TessikSlider::mouseMoveEvent(QMouseEvent* event) {
  // The pointer may leave the track during a drag; resolve() holds the value at the nearer end.
  if (dragging_ && (event->buttons() & Qt::LeftButton)) report(event->position().x());
}

void TessikSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endDrag();
}

void TessikSlider::hideEvent(QHideEvent* event) {
  // A slider hidden in mid-drag may not see the release, which would leave the owner's undo step
  // open.
  endDrag();
  QWidget::hideEvent(event);
}
