/*
 * Two widgets share one drawing routine: a bare box that ignores the mouse and switches at once,
 * and a labelled button that crossfades. In the button, toggled sets the target of fade_, its
 * changes request repaints, and paintEvent passes the current amount to TessikCheckbox::draw.
 */
#include "Components/TessikCheckbox.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Components/Icon.h"
#include "Core/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double boxSide = 18;
constexpr double boxGap = 7;

}

TessikCheckbox::TessikCheckbox(bool isOn, QWidget* parent) : QWidget(parent), on_(isOn) {
  setFixedSize(static_cast<int>(boxSide), static_cast<int>(boxSide));
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TessikCheckbox::setOn(bool on) {
  on_ = on;
  update();
}

// Blends the two states: at 0.25 the empty border is drawn at 75 % and the checked icon at 25 %,
// while at 0 or 1 only one of them is drawn.
void TessikCheckbox::draw(QPainter& painter, const QRectF& frame, double checkedOpacity) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Both layers scale the opacity the painter came with, so a caller's own dimming carries
  // through.
  const double base = painter.opacity();
  if (checkedOpacity < 1) {
    painter.setOpacity(base * (1 - checkedOpacity));
    // In the 18 frame the 16 square runs from 1 to 17, centred whatever the frame's size.
    const QRectF square(frame.center() - QPointF(8, 8), QSizeF(16, 16));
    // The 1.5 pt border lies inside the square's edge.
    const QPainterPath border = Theme::continuous(square.adjusted(0.75, 0.75, -0.75, -0.75), 4.25);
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
  // Connected after setChecked, so the initial state starts no fade; fade_ already begins at the
  // matching end.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { fade_.setTarget(on ? 1.0 : 0.0, Motion::hover()); });
}

bool TessikCheckToggle::event(QEvent* event) {
  // KitKeys sees each event first, and one it reports as handled does not reach QAbstractButton.
  return KitKeys::buttonEvent(this, event) || QAbstractButton::event(event);
}

void TessikCheckToggle::focusInEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusInEvent(event);
}

void TessikCheckToggle::focusOutEvent(QFocusEvent* event) {
  FocusRing::follow(this, event);
  QAbstractButton::focusOutEvent(event);
}

QSize TessikCheckToggle::sizeHint() const {
  // A label 60.5 wide gives 18 + 7 + 61 = 86.
  return {static_cast<int>(boxSide + boxGap + std::ceil(text_.size().width())), 30};
}

void TessikCheckToggle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double top = (height() - boxSide) / 2;
  const QRectF box(0, top, boxSide, boxSide);
  TessikCheckbox::draw(painter, box, fade_.toDouble());
  // The focus ring follows the box alone, though the label is part of the button too.
  if (FocusRing::shown(this)) FocusRing::draw(painter, Theme::continuous(box, 6));
  text_.draw(painter, QPointF(boxSide + boxGap, (height() - text_.size().height()) / 2), Theme::ink);
}
