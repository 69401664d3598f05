#include "Components/TessikSwitch.h"

#include "Components/Icon.h"
#include "Core/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double knobInset = 3;
constexpr double boxSide = 18;
constexpr double boxGap = 7;

QColor mix(const QColor& a, const QColor& b, double t) {
  const auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                          lerp(a.alphaF(), b.alphaF()));
}

}

TessikSwitch::TessikSwitch(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), knob_(isOn ? 1.0 : 0.0) {
  setCheckable(true);
  setChecked(isOn);
  setAccessibleName(label);
  setFixedSize(38, 22);
  setFocusPolicy(Qt::TabFocus);
  connect(&knob_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { knob_.setTarget(on ? 1.0 : 0.0, Motion::swap()); });
}

QRectF TessikSwitch::knobRect() const {
  const double side = height() - 2 * knobInset;
  const double travel = width() - 2 * knobInset - side;
  return {knobInset + travel * knob_.toDouble(), knobInset, side, side};
}

bool TessikSwitch::hitButton(const QPoint& pos) const {
  return Theme::pill(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void TessikSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = std::clamp(knob_.toDouble(), 0.0, 1.0);
  if (!isEnabled()) painter.setOpacity(0.4);
  painter.fillPath(Theme::pill(QRectF(rect())), mix(Theme::fillHover, Theme::brand, t));
  QPainterPath knob;
  knob.addEllipse(knobRect());
  painter.fillPath(knob, Qt::white);
}

TessikCheckbox::TessikCheckbox(bool isOn, QWidget* parent) : QWidget(parent), on_(isOn) {
  setFixedSize(static_cast<int>(boxSide), static_cast<int>(boxSide));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TessikCheckbox::setOn(bool on) {
  on_ = on;
  update();
}

void TessikCheckbox::draw(QPainter& painter, const QRectF& frame, double checkedOpacity) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const double base = painter.opacity();
  if (checkedOpacity < 1) {
    painter.setOpacity(base * (1 - checkedOpacity));
    const QRectF square(frame.center() - QPointF(8, 8), QSizeF(16, 16));
    // The 1.5 pt border lies inside the square's edge.
    QPainterPath border;
    border.addRoundedRect(square.adjusted(0.75, 0.75, -0.75, -0.75), 4.25, 4.25);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
  }
  if (checkedOpacity > 0) {
    painter.setOpacity(base * checkedOpacity);
    Icon::draw(painter, frame, IconName::checkbox, 20, Theme::ink);
  }
  painter.restore();
}

void TessikCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, QRectF(rect()), on_ ? 1 : 0);
}

TessikCheckToggle::TessikCheckToggle(const QString& label, bool isOn, QWidget* parent)
    : QAbstractButton(parent), fade_(isOn ? 1.0 : 0.0), text_(label, TypeStyle::callout, {}) {
  setText(label);
  setCheckable(true);
  setChecked(isOn);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  connect(&fade_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  fade_.setHonoursReducedMotion(false);
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { fade_.setTarget(on ? 1.0 : 0.0, Motion::hover()); });
}

QSize TessikCheckToggle::sizeHint() const {
  return {static_cast<int>(boxSide + boxGap + std::ceil(text_.size().width())), 30};
}

void TessikCheckToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double top = (height() - boxSide) / 2;
  TessikCheckbox::draw(painter, QRectF(0, top, boxSide, boxSide), fade_.toDouble());
  text_.draw(painter, QPointF(boxSide + boxGap, (height() - text_.size().height()) / 2), Theme::ink);
}
