/*
 * Keeps the state in QAbstractButton's checked flag and lets one animated value trail behind it.
 * Each toggled signal, from a click or from setChecked, gives that value a new target; its changes
 * request repaints, and paintEvent takes both the knob's place and the colour mix from it.
 */
#include "Components/TessikSwitch.h"

#include "Components/ColorMix.h"
#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Core/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double knobInset = 3;

}

TessikSwitch::TessikSwitch(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), knob_(isOn ? 1.0 : 0.0) {
  setCheckable(true);
  // Set before toggled is connected, so the first state does not animate; knob_ already stands at
  // the matching end.
  setChecked(isOn);
  setAccessibleName(label);
  setFixedSize(38, 22);
  setFocusPolicy(Qt::TabFocus);
  connect(&knob_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { knob_.setTarget(on ? 1.0 : 0.0, Motion::swap()); });
}

QRectF TessikSwitch::knobRect() const {
  const double side = height() - 2 * knobInset;
  // At 38 x 22 the knob is 16 wide and travels 16, so its left edge runs from 3 to 19.
  const double travel = width() - 2 * knobInset - side;
  return {knobInset + travel * knob_.toDouble(), knobInset, side, side};
}

bool TessikSwitch::hitButton(const QPoint& pos) const {
  // Tests the pixel's centre against the capsule, so the corners outside it do not take clicks.
  return Theme::pill(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TessikSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = std::clamp(knob_.toDouble(), 0.0, 1.0);
  if (!isEnabled()) painter.setOpacity(0.4);
  painter.fillPath(Theme::pill(QRectF(rect())), mixColor(Theme::fillHover, Theme::brand, t));
  QPainterPath knob;
  knob.addEllipse(knobRect());
  painter.fillPath(knob, Qt::white);
  if (FocusRing::shown(this)) FocusRing::draw(painter, Theme::pill(QRectF(rect())));
}

bool TessikSwitch::event(QEvent* event) {
  return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event);
}

void TessikSwitch::focusInEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusInEvent(event);
}

void TessikSwitch::focusOutEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusOutEvent(event);
}
