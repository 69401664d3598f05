/*
 * Paints a shape in an animated colour behind a press button's content and tests hits against the
 * same shape. Pointer events go through setHovering, which acts only on a change and lets
 * followFill pick the target colour; fill_ then repaints the button as it moves. The colour
 * depends on both hovering_ and the enabled state, so a change of either leads to followFill.
 */
#include "Components/FilledPressButton.h"

#include "Components/InstantHover.h"
#include "Core/Theme.h"

#include <QEnterEvent>
#include <QPainter>

FilledPressButton::FilledPressButton(Shape shape, QColor rest, QColor hover, QWidget* parent)
    : TessikPressButton(parent),
      shape_(std::move(shape)),
      rest_(std::move(rest)),
      hover_(std::move(hover)),
      fill_(QVariant::fromValue(rest_)) {
  // Moves with no button held are needed too, since the pointer can cross the shape's edge while
  // inside the widget's rectangle.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  connect(&fill_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

FilledPressButton::Shape FilledPressButton::pill() {
  return [](const QRectF& r) { return Theme::pill(r); };
}

FilledPressButton::Shape FilledPressButton::circle() {
  return [](const QRectF& r) {
    // The largest circle that fits: 40 by 30 gives a diameter of 30 with 5 free on each side.
    const double d = std::min(r.width(), r.height());
    QPainterPath path;
    path.addEllipse(QRectF(r.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    return path;
  };
}

FilledPressButton::Shape FilledPressButton::rounded(double radius) {
  return [radius](const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
  };
}

void FilledPressButton::setFills(QColor rest, QColor hover) {
  rest_ = std::move(rest);
  hover_ = std::move(hover);
  // Jumps instead of animating, so new colours replace the old ones at once.
  fill_.jumpTo(QVariant::fromValue(hovering_ && isEnabled() ? hover_ : rest_));
  update();
}

void FilledPressButton::followFill() {
  const QColor target = hovering_ && isEnabled() ? hover_ : rest_;
  fill_.setTarget(QVariant::fromValue(target), Motion::hover(), InstantHover::of(this));
}

void FilledPressButton::setHovering(bool on) {
  if (hovering_ == on) return;
  hovering_ = on;
  followFill();
}

// Tests the centre of the pixel, so position (0, 0) is checked as (0.5, 0.5).
bool FilledPressButton::hitButton(const QPoint& pos) const { return shape_(rect()).contains(QPointF(pos) + QPointF(0.5, 0.5)); }

void FilledPressButton::enterEvent(QEnterEvent* event) {
  setHovering(hitButton(event->position().toPoint()));
  TessikPressButton::enterEvent(event);
}

void FilledPressButton::leaveEvent(QEvent* event) {
  setHovering(false);
  TessikPressButton::leaveEvent(event);
}

void FilledPressButton::mouseMoveEvent(QMouseEvent* event) {
  setHovering(hitButton(event->position().toPoint()));
  TessikPressButton::mouseMoveEvent(event);
}

void FilledPressButton::changeEvent(QEvent* event) {
  // hovering_ is kept while disabled, so a button enabled again under the pointer returns to its
  // hover fill.
  if (event->type() == QEvent::EnabledChange) followFill();
  TessikPressButton::changeEvent(event);
}

void FilledPressButton::hideEvent(QHideEvent* event) {
  // A button that comes back starts out of hover.
  hovering_ = false;
  fill_.jumpTo(QVariant::fromValue(rest_));
  TessikPressButton::hideEvent(event);
}

void FilledPressButton::paintContent(QPainter& painter, const QRectF& rect) {
  const QColor color = currentFill();
  if (color.alpha() > 0) painter.fillPath(shape_(rect), color);
  paintLabel(painter, rect);
}

void FilledPressButton::paintLabel(QPainter& painter, const QRectF& rect) {
  // Calls the base class directly, because this class's paintContent would call paintLabel again
  // without end.
  TessikPressButton::paintContent(painter, rect);
}
