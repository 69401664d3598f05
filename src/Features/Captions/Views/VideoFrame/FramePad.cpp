/*
 * Draws the thumbnail with everything outside the crop shaded, and turns mouse positions and
 * accessibility actions into a requested crop centre, given as fractions of the pad's size.
 * Presses and drags pass through report() to the callback, and the drawn crop moves once
 * setFrame() brings a new framing. grab_ holds the pointer's offset from the crop centre and also
 * marks a drag in progress, so it must be set before report() runs.
 */
#include "Features/Captions/Views/VideoFrame/FramePad.h"

#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

class PadAccessible : public QAccessibleWidget {
public:
  explicit PadAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}

  int childCount() const override { return 0; }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    // A disabled pad is reported as invisible, not merely as disabled, to assistive technology.
    if (!widget()->isEnabled()) s.invisible = true;
    return s;
  }
  QString text(QAccessible::Text t) const override {
    const auto* pad = static_cast<const FramePad*>(widget());
    if (t == QAccessible::Name) return QStringLiteral("Video position");
    if (t == QAccessible::Value) return pad->accessibleValue();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    auto* pad = static_cast<FramePad*>(widget());
    if (name == increaseAction()) pad->adjust(1);
    else if (name == decreaseAction()) pad->adjust(-1);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* padFactory(const QString& className, QObject* object) {
  // Returning null for other classes lets Qt go on to its remaining factories.
  if (className == QLatin1String("FramePad") && object && object->isWidgetType())
    return new PadAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

}

FramePad::FramePad(OnChange onChange, QWidget* parent) : QWidget(parent), onChange_(std::move(onChange)) {
  // The static initialiser runs once per process, so further pads don't install the factory again.
  static const bool installed = [] {
    QAccessible::installFactory(padFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(QStringLiteral("Video position"));
  // Without tracking, moves would arrive only with a button held, and the open hand couldn't
  // appear on hover.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSizeF FramePad::padSize(QSizeF source) {
  const double aspect = source.height() > 0 ? source.width() / source.height() : 16.0 / 9;
  // The two branches meet at the limit, since 150 * 2.08 = 312. A 1920x1080 source gives about
  // 267x150, and a 1080x1920 one 84.375x150.
  if (aspect >= 2.08) return {312, 312 / aspect};
  return {150 * aspect, 150};
}

QSize FramePad::sizeHint() const { return padSize(source_).toSize(); }

void FramePad::setFrame(const VideoFrame& frame, QSizeF source, const QImage& thumbnail, bool enabled) {
  frame_ = frame;
  source_ = source;
  thumbnail_ = thumbnail;
  enabled_ = enabled;
  setEnabled(enabled);
  // Rounded up so that a fractional height isn't cut off: an aspect of 2.35 gives 132.8, so the
  // widget is 133 high.
  setFixedHeight(int(std::ceil(padSize(source).height())));
  // A disabled widget gets no mouse release, so the drag has to end here; otherwise it would
  // resume without a press once the pad is enabled again.
  if (!enabled) grab_.reset();
  updateGeometry();
  update();
}

QRectF FramePad::padRect() const {
  const QSizeF pad = padSize(source_);
  // Stretched across the popover, the pad is drawn at its own size, centred.
  return QRectF(QPointF((width() - pad.width()) / 2, 0), pad);
}

QRectF FramePad::cropOnPad() const {
  const QRectF pad = padRect();
  // The pad has the source's proportions, so the scale taken from the width serves both axes. A
  // source without width gives 0 instead of a division by zero.
  const double scale = source_.width() > 0 ? pad.width() / source_.width() : 0;
  const QRectF crop = frame_.cropIn(source_);
  return {pad.x() + crop.x() * scale, pad.y() + crop.y() * scale, crop.width() * scale, crop.height() * scale};
}

QString FramePad::accessibleValue() const {
  return QStringLiteral("%1%, %2%").arg(std::lround(frame_.x * 100)).arg(std::lround(frame_.y * 100));
}

// Moves sideways only, by 0.05 a step: from x = 0.5, direction 1 requests 0.55 and -1 requests
// 0.45. frame_ stays as it is until setFrame().
void FramePad::adjust(int direction) {
  if (onChange_) onChange_(frame_.x + 0.05 * direction, frame_.y);
}

void FramePad::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pad = padRect();
  const QPainterPath shape = Theme::continuous(pad, 8);
  p.setClipPath(shape);
  p.fillRect(pad, Qt::black);
  if (!thumbnail_.isNull()) p.drawImage(pad, thumbnail_);
  const QRectF crop = cropOnPad();
  QPainterPath shade;
  // With the odd-even rule the crop, lying inside both rectangles, counts twice and stays
  // unfilled, so only the part around it darkens.
  shade.setFillRule(Qt::OddEvenFill);
  shade.addRect(pad);
  shade.addRect(crop);
  p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.6f));
  if (enabled_) {
    p.setPen(QPen(grab_ ? Theme::brand : Theme::ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half the 1.5 pen, which keeps the outline within the crop.
    p.drawPath(Theme::continuous(crop.adjusted(0.75, 0.75, -0.75, -0.75), 3));
  }
  p.setClipping(false);
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Theme::continuous(pad.adjusted(0.5, 0.5, -0.5, -0.5), 8));
}

// Needs grab_ to be set, as it is dereferenced. On a pad 200 wide with the crop centre at 100, a
// press at 110 stores an offset of 10; moving to 130 then reports (130 - 10) / 200 = 0.6. Nothing
// is clamped here, so a drag beyond the pad reports values below 0 or above 1.
void FramePad::report(QPointF location) {
  const QRectF pad = padRect();
  if (!onChange_ || pad.width() <= 0 || pad.height() <= 0) return;
  const QPointF at = location - pad.topLeft() - *grab_;
  onChange_(at.x() / pad.width(), at.y() / pad.height());
}

void FramePad::mousePressEvent(QMouseEvent* event) {
  if (!enabled_ || event->button() != Qt::LeftButton) return;
  const QRectF crop = cropOnPad();
  const QPointF p = event->position();
  // Inside the crop the pointer keeps its offset from the centre; outside, the centre jumps to it.
  grab_ = crop.contains(p) ? p - crop.center() : QPointF(0, 0);
  setCursor(Qt::ClosedHandCursor);
  // Reporting on the press makes a click outside the crop move it without any drag.
  report(p);
  update();
}

void FramePad::mouseMoveEvent(QMouseEvent* event) {
  if (!enabled_) return;
  if (!grab_) {
    setCursor(padRect().contains(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return;
  }
  report(event->position());
}

void FramePad::mouseReleaseEvent(QMouseEvent*) {
  if (!grab_) return;
  grab_.reset();
  setCursor(Qt::OpenHandCursor);
  update();
}

void FramePad::leaveEvent(QEvent*) { setCursor(Qt::ArrowCursor); }
