/*
 * Turns a button's down state into an animated scale and paints the content through it. Presses,
 * releases and enabled changes all go to followPress, which picks the target; each step of scale_
 * then asks for a repaint. Key handling and the focus ring are delegated to KitKeys and FocusRing.
 */
#include "Components/TessikPressButton.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

TessikPressButton::TessikPressButton(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::pressed, this, &TessikPressButton::followPress);
  connect(this, &QAbstractButton::released, this, &TessikPressButton::followPress);
  connect(&scale_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

void TessikPressButton::setContentPainter(Painter painter) {
  painter_ = std::move(painter);
  update();
}

void TessikPressButton::followPress() { scale_.setTarget(isDown() ? 0.97 : 1.0, Motion::press()); }

void TessikPressButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) followPress();
  QAbstractButton::changeEvent(event);
}

void TessikPressButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  const double s = scale_.toDouble();
  if (s != 1.0) {
    // The scale acts about the centre: at 0.97 a 100 wide button is drawn 97 wide, 1.5 in from
    // each side. The focus ring is drawn under the same transform and shrinks along.
    painter.translate(bounds.center());
    painter.scale(s, s);
    painter.translate(-bounds.center());
  }
  paintContent(painter, bounds);
  if (FocusRing::shown(this)) FocusRing::draw(painter, focusShape(bounds));
}

bool TessikPressButton::event(QEvent* event) {
  // KitKeys sees each event first; QAbstractButton gets only those it does not report as handled.
  return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event);
}

void TessikPressButton::focusInEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusInEvent(event);
}

void TessikPressButton::focusOutEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusOutEvent(event);
}

QPainterPath TessikPressButton::focusShape(const QRectF& rect) const {
  QPainterPath path;
  path.addRoundedRect(rect, 8, 8);
  return path;
}

void TessikPressButton::paintContent(QPainter& painter, const QRectF& rect) {
  if (painter_) painter_(painter, rect);
}
