/*
 * Shows, hides and paints the pill, and sorts pointer input between it and its parent. showSide
 * drives everything visible: it sets the text, places the widget and starts the fade and slide
 * animations, whose values paintEvent reads. side_ is the wanted state and is empty as soon as
 * hiding starts, while shownSide_ keeps the last edge so the fade-out is drawn in place. event()
 * decides first who owns a mouse gesture; only what it lets through reaches the mouse handlers,
 * which end in onPress.
 */
#include "Features/Captions/Views/CaptionTrack/PlayheadReturn.h"

#include "Core/DisplayFormat.h"
#include "Core/Theme.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QString title = QStringLiteral("Back to playhead");

// A button to assistive technology; pressing it runs the pill's action.
class ReturnAccessible : public QAccessibleWidget {
public:
  explicit ReturnAccessible(PlayheadReturn* pill) : QAccessibleWidget(pill, QAccessible::Button, title) {}
  // The clock text is exposed as the value, so it can change while the name stays the fixed title.
  QString text(QAccessible::Text t) const override {
    auto* pill = static_cast<PlayheadReturn*>(widget());
    if (t == QAccessible::Value) return pill->label();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    auto* pill = static_cast<PlayheadReturn*>(widget());
    if (name == pressAction() && pill->onPress) pill->onPress();
  }
};

// Returning null for other objects leaves them to the other accessibility factories.
QAccessibleInterface* returnFactory(const QString&, QObject* object) {
  if (auto* pill = qobject_cast<PlayheadReturn*>(object)) return new ReturnAccessible(pill);
  return nullptr;
}

QEasingCurve slideCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment({0.23, 1}, {0.32, 1}, {1, 1});
  return curve;
}

}

PlayheadReturn::PlayheadReturn(QWidget* parent) : QWidget(parent) {
  // The static initialiser runs once per process, so further pills do not install the factory
  // again.
  static const bool factory = [] {
    QAccessible::installFactory(returnFactory);
    return true;
  }();
  Q_UNUSED(factory);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setToolTip(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::NoFocus);
  hide();
  fade_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toDouble();
    update();
  });
  // Both fades end here. After a fade-in side_ is set and the widget stays; after a fade-out it is
  // empty and the widget is hidden.
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    if (!side_) hide();
  });
  slideIn_.setDuration(200);
  slideIn_.setEasingCurve(slideCurve());
  connect(&slideIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slide_ = v.toDouble();
    update();
  });
}

QFont PlayheadReturn::font() {
  QFont f;
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  f.setStyleHint(QFont::Monospace);
  return f;
}

double PlayheadReturn::textWidth() const { return std::ceil(QFontMetricsF(font()).horizontalAdvance(label_)); }

// The 33 is 10 outer padding, 4 gap, 12 arrow box and 7 arrow padding. A 40 wide label gives a 73
// wide pill in a 117 wide frame, so on the right side x is 117 - 8 - 73 = 36.
QRectF PlayheadReturn::pill() const {
  const double w = textWidth() + 33;
  const double x = shownSide_ == Side::right ? width() - 8 - w : 8;
  return {x, (height() - 24) / 2.0, w, 24};
}

// Answers false from the start of a fade-out, although the pill is still partly visible then.
bool PlayheadReturn::covers(QPointF point) const {
  if (isHidden() || !side_) return false;
  return hitArea().contains(point - QPointF(pos()));
}

// Meant to be called repeatedly: text, edge and frame are brought up to date each time, but the
// animations start only when the side changes. A time that is not finite is shown as 0.
void PlayheadReturn::showSide(std::optional<Side> side, double time, const QRectF& rect) {
  const QString text = Format::clock(std::isfinite(time) ? time : 0);
  if (text != label_) {
    label_ = text;
    setAccessibleDescription(text);
    update();
  }
  if (side && *side != shownSide_) {
    shownSide_ = *side;
    update();
  }
  // The frame is 44 wider than the pill: 8 of margin at the edge and 36 for the fade on the inner
  // side.
  const double w = textWidth() + 77;
  const double x = shownSide_ == Side::right ? rect.right() - w : rect.left();
  const QRect frame = QRectF(x, rect.top(), w, rect.height()).toRect();
  if (frame != geometry()) setGeometry(frame);

  if (!side) {
    // Already hidden or fading out; starting again would prolong the fade.
    if (!side_) return;
    side_.reset();
    hovering_ = pressing_ = false;
    fade_.stop();
    fade_.setDuration(100);
    // Starting from the current opacity keeps a reversal halfway through a fade from jumping.
    fade_.setStartValue(opacity_);
    fade_.setEndValue(0.0);
    fade_.start();
    return;
  }
  if (side_ == side) return;
  side_ = side;
  QWidget::show();
  raise();
  fade_.stop();
  fade_.setDuration(150);
  fade_.setStartValue(opacity_);
  fade_.setEndValue(1.0);
  fade_.start();
  slideIn_.stop();
  // The pill starts 6 px nearer its edge and slides inwards to rest at 0.
  slideIn_.setStartValue(*side == Side::right ? 6.0 : -6.0);
  slideIn_.setEndValue(0.0);
  slideIn_.start();
}

void PlayheadReturn::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  p.translate(slide_, 0);
  const bool right = shownSide_ == Side::right;
  // The gradient runs from the outer edge inwards: opaque card colour, 0.92 at 60 percent of the
  // width, then clear at the inner end.
  QLinearGradient fadeOut(right ? width() : 0, 0, right ? 0 : width(), 0);
  QColor c = Theme::card;
  fadeOut.setColorAt(0, c);
  c.setAlphaF(0.92f);
  fadeOut.setColorAt(0.6, c);
  c.setAlphaF(0);
  fadeOut.setColorAt(1, c);
  p.fillRect(rect(), fadeOut);

  const QRectF r = pill();
  // The shadow: black at 0.45, 2 pt down, blurred about 8 pt.
  for (int i = 4; i >= 1; --i) {
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(0.45f / 6);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // The growth goes 6, 4.5, 3, 1.5, so the rectangles overlap more and the shadow darkens
    // towards the pill.
    const double grow = i * 1.5;
    p.drawRoundedRect(r.translated(0, 2).adjusted(-grow, -grow, grow, grow), 12 + grow, 12 + grow);
  }
  QColor fill = Theme::ink;
  if (pressing_) fill = QColor::fromRgbF(fill.redF() * 0.82f, fill.greenF() * 0.82f, fill.blueF() * 0.82f);
  else if (hovering_) fill = Qt::white;
  p.setBrush(fill);
  p.drawRoundedRect(r, 12, 12);

  QPen pen(Theme::inverse, 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double boxX = right ? r.right() - 7 - 12 : r.left() + 7;
  // The insets leave a box 5 wide and 8 high, centred in the 12 by 12 arrow space.
  const QRectF box = QRectF(boxX, r.center().y() - 6, 12, 12).adjusted(3.5, 2, -3.5, -2);
  QPainterPath chevron;
  if (right) {
    chevron.moveTo(box.topLeft());
    chevron.lineTo(box.right(), box.center().y());
    chevron.lineTo(box.bottomLeft());
  } else {
    chevron.moveTo(box.topRight());
    chevron.lineTo(box.left(), box.center().y());
    chevron.lineTo(box.bottomRight());
  }
  p.drawPath(chevron);
  p.setFont(font());
  // The arrow is on the outer side, so the text starts 10 in on the right edge but 23 in, after
  // the arrow, on the left.
  const double textX = right ? r.left() + 10 : r.left() + 7 + 12 + 4;
  p.drawText(QRectF(textX, r.top(), textWidth() + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

bool PlayheadReturn::event(QEvent* event) {
  // Only the hit area takes the pointer; elsewhere the strip below gets it,
  // with the rest of that gesture (the pill holds the mouse grab).
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!hitArea().contains(mouse->position())) {
      passing_ = true;
      mouse->ignore();
      return false;
    }
    passing_ = false;
  } else if (passing_ && (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) && parentWidget()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The position is mapped because the parent reads it in its own coordinates; scene and global
    // positions hold for both.
    QMouseEvent forwarded(type, mapToParent(mouse->position()), mouse->scenePosition(), mouse->globalPosition(),
                          mouse->button(), mouse->buttons(), mouse->modifiers());
    QCoreApplication::sendEvent(parentWidget(), &forwarded);
    // The gesture lasts until the last button is up, so releasing one of two held buttons keeps
    // forwarding.
    if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) passing_ = false;
    return true;
  }
  return QWidget::event(event);
}

void PlayheadReturn::mouseMoveEvent(QMouseEvent* event) {
  const bool inside = pill().contains(event->position());
  // While the left button is held, the pressed look follows the pointer in and out of the pill,
  // and hover is left alone.
  if (event->buttons() & Qt::LeftButton) {
    if (inside != pressing_) {
      pressing_ = inside;
      update();
    }
  } else if (inside != hovering_) {
    hovering_ = inside;
    update();
  }
  // An ignored move goes on to the parent, which can then track hover beneath the transparent
  // part.
  if (!hitArea().contains(event->position()) && !(event->buttons() & Qt::LeftButton)) event->ignore();
}

void PlayheadReturn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressing_ = true;
  update();
}

void PlayheadReturn::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool inside = pill().contains(event->position());
  pressing_ = false;
  hovering_ = inside;
  update();
  // Only a release inside the pill counts, so dragging off cancels the press. The callback runs
  // last, when the flags are already settled, as it may change the pill's state.
  if (inside && onPress) onPress();
}

void PlayheadReturn::leaveEvent(QEvent*) {
  if (!hovering_) return;
  hovering_ = false;
  update();
}
