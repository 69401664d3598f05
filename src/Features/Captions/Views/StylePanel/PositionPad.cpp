/*
 * Turns pointer, keyboard and accessibility input into caption positions, stored as fractions of
 * the frame with y growing downward. Dragging goes through report(), which snaps; keys and
 * accessibility actions go through moveBy(), which only limits the range. Both hand the result to
 * onChange_ and leave x_ and y_ alone until the owner calls setPosition(). A drag is bracketed by
 * began and ended, so the owner can treat its changes as one group. The static focused flag is
 * shared by all pads, and holdsFlag_ records which pad set it.
 */
#include "Features/Captions/Views/StylePanel/PositionPad.h"

#include "Components/ColorMix.h"
#include "Components/FocusRing.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

bool PositionPad::focused = false;

namespace {

constexpr double barHeight = 6;
constexpr double keyStep = 0.02;
constexpr double largeKeyStep = 0.1;
constexpr double accessStep = 0.05;
constexpr double guides[] = {0.2, 0.5, 0.8};

double kept(double v) { return std::min(std::max(v, 0.05), 0.95); }

QString moveLeft() { return PositionPad::tr("Move left"); }
QString moveRight() { return PositionPad::tr("Move right"); }
QString moveUp() { return PositionPad::tr("Move up"); }
QString moveDown() { return PositionPad::tr("Move down"); }

// Presents the pad to assistive technology as a slider without children. A slider has a single
// axis, so increase and decrease act on the vertical one and four named actions cover both
// directions of each axis.
class PadAccessible : public QAccessibleWidget {
public:
  explicit PadAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const auto* pad = static_cast<const PositionPad*>(widget());
    if (t == QAccessible::Name) return PositionPad::tr("Position");
    // x() and y() are the caption position here; PositionPad hides the QWidget methods of the same
    // names.
    if (t == QAccessible::Value) return PositionPad::accessibleValue(pad->x(), pad->y());
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return {increaseAction(), decreaseAction(), moveLeft(), moveRight(), moveUp(), moveDown()};
  }
  void doAction(const QString& name) override {
    auto* pad = static_cast<PositionPad*>(widget());
    // Increasing means moving down, because y grows toward the bottom.
    if (name == increaseAction() || name == moveDown()) pad->moveBy(0, accessStep);
    else if (name == decreaseAction() || name == moveUp()) pad->moveBy(0, -accessStep);
    else if (name == moveLeft()) pad->moveBy(-accessStep, 0);
    else if (name == moveRight()) pad->moveBy(accessStep, 0);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Qt offers each factory the class name of an object that needs an interface; returning null
// leaves other classes to other factories.
QAccessibleInterface* padFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("PositionPad") && object && object->isWidgetType())
    return new PadAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

PositionPad::PositionPad(double x, double y, double aspect, QList<CaptionPlace> others, OnChange onChange,
                         QWidget* parent)
    : QWidget(parent), x_(x), y_(y), aspect_(aspect), others_(std::move(others)), onChange_(std::move(onChange)) {
  // The static initialiser runs once, so creating more pads doesn't register the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(padFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(tr("Position"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(sizeHint());
  connect(&tint_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
}

PositionPad::~PositionPad() {
  // Only the pad that set the flag clears it, so destroying another pad leaves it intact.
  if (holdsFlag_) focused = false;
}

double PositionPad::padWidth(double aspect) {
  // An aspect of 16:9 gives about 149.3, 9:16 gives 47.25 and is raised to 48, and 2.4 gives 201.6
  // and is cut to 200.
  const double width = aspect * padHeight;
  if (!(width >= 48)) return 48;  // also for an undefined aspect
  return std::min(width, 200.0);
}

double PositionPad::barWidth(double padWidth) { return std::max(0.42 * padWidth, 18.0); }

QRectF PositionPad::barRect(double x, double y, double padWidth) {
  const double bar = barWidth(padWidth);
  // The bar is centred on the position, then pushed inside. On a pad 200 wide the bar is 84, so x
  // 0.05 would start at -32 and is drawn at 0; the stored position is unaffected.
  const double left = std::clamp(x * padWidth - bar / 2, 0.0, padWidth - bar);
  const double top = std::clamp(y * padHeight - barHeight / 2, 0.0, padHeight - barHeight);
  return {left, top, bar, barHeight};
}

double PositionPad::snap(double value) {
  const double v = kept(value);
  for (double guide : guides)
    if (std::fabs(v - guide) < 0.035) return guide;
  return v;
}

QString PositionPad::accessibleValue(double x, double y) {
  const auto percent = [](double v) { return QString::number(static_cast<long long>(std::round(v * 100))); };
  return tr("Horizontal ") + percent(x) + tr("%, vertical ") + percent(y) + QStringLiteral("%");
}

QSize PositionPad::sizeHint() const {
  // Rounded up so that a fractional pad width still fits in the widget: 149.3 needs 150.
  return {static_cast<int>(std::ceil(padWidth(aspect_))), static_cast<int>(padHeight)};
}

QRectF PositionPad::padRect() const { return {0, 0, padWidth(aspect_), padHeight}; }

// Doesn't call onChange_, so the owner can pass a reported position straight back without starting
// a loop.
void PositionPad::setPosition(double x, double y) {
  if (x_ == x && y_ == y) return;
  x_ = x;
  y_ = y;
  update();
}

void PositionPad::setAspect(double aspect) {
  if (aspect_ == aspect) return;
  aspect_ = aspect;
  setFixedSize(sizeHint());
  update();
}

void PositionPad::setOthers(QList<CaptionPlace> others) {
  if (others_ == others) return;
  others_ = std::move(others);
  update();
}

void PositionPad::moveBy(double dx, double dy) {
  // No snapping here: a key step from 0.5 to 0.52 would be pulled back to 0.5, and the arrow keys
  // could never leave a guide.
  if (onChange_) onChange_(kept(x_ + dx), kept(y_ + dy));
}

void PositionPad::report(QPointF at) {
  // The first report of a press opens the drag, so began reaches the owner before the first new
  // position.
  if (!dragging_) {
    dragging_ = true;
    tint_.setTarget(1.0, Motion::hover());
    emit began();
  }
  const double width = padWidth(aspect_);
  // The pointer may leave the pad during a drag; snap() also limits such values to the allowed
  // range.
  if (onChange_) onChange_(snap(at.x() / width), snap(at.y() / padHeight));
}

void PositionPad::endDrag() {
  // Release and hiding both come here, so this test keeps ended to one per began.
  if (!dragging_) return;
  dragging_ = false;
  tint_.setTarget(0.0, Motion::hover());
  emit ended();
}

void PositionPad::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Theme::continuous(padRect(), 8).contains(event->position())) {
    event->ignore();
    return;
  }
  // Pointer clicks take focus too, so the arrow keys work after a click.
  setFocus(Qt::MouseFocusReason);
  report(event->position());
}

void PositionPad::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) report(event->position());
}

void PositionPad::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endDrag();
}

void PositionPad::keyPressEvent(QKeyEvent* event) {
  const double step = event->modifiers() & Qt::ShiftModifier ? largeKeyStep : keyStep;
  switch (event->key()) {
    case Qt::Key_Left: moveBy(-step, 0); break;
    case Qt::Key_Right: moveBy(step, 0); break;
    case Qt::Key_Up: moveBy(0, -step); break;
    case Qt::Key_Down: moveBy(0, step); break;
    // Returns before accept(), leaving the decision on other keys to QWidget.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}

void PositionPad::focusInEvent(QFocusEvent* event) {
  focused = true;
  holdsFlag_ = true;
  FocusRing::follow(this, event);
  QWidget::focusInEvent(event);
}

void PositionPad::focusOutEvent(QFocusEvent* event) {
  if (holdsFlag_) focused = false;
  holdsFlag_ = false;
  FocusRing::follow(this, event);
  QWidget::focusOutEvent(event);
}

void PositionPad::hideEvent(QHideEvent* event) {
  // A pad hidden in mid-drag may never see the release, so the drag is closed here.
  endDrag();
  if (holdsFlag_) focused = false;
  holdsFlag_ = false;
  QWidget::hideEvent(event);
}

void PositionPad::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF pad = padRect();
  const double width = pad.width();
  const QPainterPath frame = Theme::continuous(pad, 8);
  painter.fillPath(frame, QColor::fromRgbF(0, 0, 0, 0.35f));

  for (double gx : guides)
    for (double gy : guides) {
      QPainterPath dot;
      dot.addEllipse(QPointF(gx * width, gy * padHeight), 1.5, 1.5);
      painter.fillPath(dot, QColor::fromRgbF(1, 1, 1, 0.16f));
    }

  for (const CaptionPlace& place : others_) {
    const QRectF bar = barRect(place.x, place.y, width);
    // The inset is half the pen width, which keeps the outline within the bar's bounds.
    painter.strokePath(Theme::pill(bar.adjusted(0.75, 0.75, -0.75, -0.75)), QPen(Theme::brand, 1.5));
  }
  const double t = std::clamp(tint_.toDouble(), 0.0, 1.0);
  // Painted after the other places, so the pad's own bar stays on top where they overlap.
  painter.fillPath(Theme::pill(barRect(x_, y_, width)), mixColor(Theme::ink, Theme::brand, t));

  painter.strokePath(Theme::continuous(pad.adjusted(0.5, 0.5, -0.5, -0.5), 7.5), QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
  if (FocusRing::shown(this)) FocusRing::draw(painter, frame);
}
