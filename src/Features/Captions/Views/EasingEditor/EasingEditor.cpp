/*
 * Plots an easing curve and turns pointer input into new curves. Mouse events pass through hoverAt
 * and dragTo, which use viewPoint and valueAt to move between view and curve coordinates. Hover
 * and drag state decide whether the ticker runs, so code that changes either calls followTicker
 * afterwards. Each tick stores its time and asks for a repaint, and painting works from that
 * stored time instead of reading the clock.
 */
#include "Features/Captions/Views/EasingEditor/EasingEditor.h"

#include "Components/FrameClock.h"
#include "Core/Allo.h"
#include "Core/AlloText.h"
#include "Core/Motion.h"
#include "Core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace {

constexpr double restAtEnd = 0.6;
constexpr double hoverReach = 14;

double hundredths(double v) { return std::round(v * 100) / 100; }

// Presents the editor as one graphic without children, whose value is the four coordinates as
// text, or empty when there are no handles.
class EasingAccessible : public QAccessibleWidget {
public:
  explicit EasingAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}

  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    const auto* editor = static_cast<const EasingEditor*>(widget());
    if (t == QAccessible::Name) return EasingEditor::tr("Easing curve");
    if (t == QAccessible::Value) return editor->handles() ? EasingEditor::describe(*editor->handles()) : QString();
    return QAccessibleWidget::text(t);
  }
};

// Qt offers the factory objects of other classes too; returning null leaves those to the other
// factories.
QAccessibleInterface* easingFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("EasingEditor") && object && object->isWidgetType())
    return new EasingAccessible(static_cast<QWidget*>(object));
  return nullptr;
}

QPainterPath disc(QPointF centre, double diameter) {
  QPainterPath path;
  path.addEllipse(centre, diameter / 2, diameter / 2);
  return path;
}

}

EasingEditor::EasingEditor(std::optional<EasingCurve> handles, double duration, Sample sample, OnChange onChange,
                           QWidget* parent)
    : QWidget(parent),
      handles_(handles),
      duration_(duration),
      sample_(std::move(sample)),
      onChange_(std::move(onChange)),
      ticker_(new FrameTicker(this, 0, [this](double now) {
        lastTick_ = now;
        update();
      })) {
  // The static initialiser runs once per process, so further editors do not install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(easingFactory);
    return true;
  }();
  (void)installed;
  setAccessibleName(tr("Easing curve"));
  // Without tracking, move events would arrive only while a button is held and knobs would not
  // light up on hover.
  setMouseTracking(true);
  setFixedHeight(static_cast<int>(viewHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ticker_->setActive(false);
}

void EasingEditor::setHandles(std::optional<EasingCurve> handles) {
  if (handles_ == handles) return;
  handles_ = handles;
  // A running drag needs handles to move, so it ends here, and ended() still follows its began().
  if (!handles_) {
    hovered_.reset();
    endDrag();
  }
  update();
}

void EasingEditor::setDuration(double seconds) {
  duration_ = seconds;
  update();
}

void EasingEditor::setSample(Sample sample) {
  sample_ = std::move(sample);
  update();
}

bool EasingEditor::previewing() const { return hoverStart_ && !dragging_ && !Motion::reducesMotion(); }

std::optional<double> EasingEditor::progressAt(double now) const {
  if (!previewing()) return std::nullopt;
  return runProgress(now - *hoverStart_, duration_);
}

QRectF EasingEditor::plotRect(QSizeF size) {
  return QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset);
}

QPointF EasingEditor::viewPoint(CurvePoint point, QSizeF size) {
  const QRectF r = plotRect(size);
  // The plot is 2 units tall, from 1.6 at the top to -0.4 at the bottom. In a view 164 high, value
  // 1 lies at 14 + 136 * 0.6 / 2 = 54.8 and value 0 at 122.8.
  return {r.left() + r.width() * point.x, r.top() + r.height() * (1.6 - point.y) / 2};
}

EasingEditor::CurvePoint EasingEditor::valueAt(QPointF point, QSizeF size) {
  const QRectF r = plotRect(size);
  // The inverse of viewPoint. The lower bound of 1 avoids dividing by zero or a negative size when
  // the view is smaller than its insets.
  const double x = (point.x() - r.left()) / std::max(r.width(), 1.0);
  const double y = 1.6 - 2 * (point.y() - r.top()) / std::max(r.height(), 1.0);
  return {hundredths(x), hundredths(y)};
}

std::optional<int> EasingEditor::handleNear(const std::optional<EasingCurve>& handles, QPointF point, QSizeF size,
                                            double within) {
  if (!handles) return std::nullopt;
  const auto distance = [&](CurvePoint knob) {
    const QPointF at = viewPoint(knob, size);
    return std::hypot(at.x() - point.x(), at.y() - point.y());
  };
  const double d0 = distance({handles->x1, handles->y1});
  const double d1 = distance({handles->x2, handles->y2});
  if (std::min(d0, d1) > within) return std::nullopt;
  return d1 < d0 ? 1 : 0;
}

EasingCurve EasingEditor::dragged(const EasingCurve& curve, int handle, QPointF point, QSizeF size) {
  EasingCurve next = curve;
  const CurvePoint value = valueAt(point, size);
  if (handle == 0) {
    next.x1 = value.x;
    next.y1 = value.y;
  } else {
    next.x2 = value.x;
    next.y2 = value.y;
  }
  // Keeping x within 0 to 1 gives the Bezier a single value at each time. The y range is the
  // plotted range, so knobs stay inside the plot.
  const auto clampX = [](double v) { return std::clamp(v, 0.0, 1.0); };
  const auto clampY = [](double v) { return std::clamp(v, -0.4, 1.6); };
  next.x1 = clampX(next.x1);
  next.x2 = clampX(next.x2);
  next.y1 = clampY(next.y1);
  next.y2 = clampY(next.y2);
  return next;
}

QString EasingEditor::describe(const EasingCurve& curve) {
  const auto two = [](double v) { return QString::asprintf("%.2f", v); };
  return two(curve.x1) + ", " + two(curve.y1) + ", " + two(curve.x2) + ", " + two(curve.y2);
}

// Repeats a run and a rest. With a duration of 0.4 the period is 1.0: 1.3 s falls 0.3 into the
// second round and gives 0.75, while 0.7 s gives 1.75, capped to 1. A negative time is shifted up
// by one period because fmod keeps its sign, and a zero duration divides by 0.01 instead.
double EasingEditor::runProgress(double elapsed, double duration) {
  const double period = duration + restAtEnd;
  double into = std::fmod(elapsed, period);
  if (into < 0) into += period;
  return std::min(into / std::max(duration, 0.01), 1.0);
}

void EasingEditor::followTicker() { ticker_->setActive(previewing()); }

void EasingEditor::hoverAt(QPointF point) {
  // The start is set once per hover, so moving the pointer does not restart the dot. Setting the
  // last tick too makes the first paint begin at progress 0 instead of using a time from an
  // earlier hover.
  if (!hoverStart_) {
    hoverStart_ = FrameClock::steadyNow();
    lastTick_ = *hoverStart_;
  }
  const std::optional<int> near = handleNear(handles_, point, size(), hoverReach);
  if (near != hovered_) {
    hovered_ = near;
    update();
  }
  followTicker();
}

void EasingEditor::dragTo(QPointF point) {
  if (!handles_) return;
  if (!dragging_) {
    // The handle is chosen once, from the press point and with no distance limit, so a press
    // anywhere grabs the nearer knob. It then stays fixed, even when the knobs cross.
    dragging_ = handleNear(handles_, dragStart_.value_or(point), size(), std::numeric_limits<double>::infinity());
    emit began();
    followTicker();
  }
  // Each step uses the pointer's absolute position, so no error builds up if the owner declines or
  // alters a curve.
  const EasingCurve next = dragged(*handles_, *dragging_, point, size());
  if (onChange_) onChange_(next);
  update();
}

void EasingEditor::endDrag() {
  dragStart_.reset();
  // A press that never became a drag emits nothing. Otherwise the handle is cleared before the
  // signal, so listeners already see no drag.
  if (!dragging_) return;
  dragging_.reset();
  emit ended();
  followTicker();
  update();
}

void EasingEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  hoverAt(event->position());
  dragStart_ = event->position();
  // A press alone counts as the first drag step: it emits began() and reports a curve with the
  // knob at the pointer.
  dragTo(event->position());
}

void EasingEditor::mouseMoveEvent(QMouseEvent* event) {
  // During a drag, moves also arrive from outside the view; those continue the drag but leave the
  // hover as it is.
  if (rect().contains(event->position().toPoint())) hoverAt(event->position());
  if (dragStart_ && (event->buttons() & Qt::LeftButton)) dragTo(event->position());
}

void EasingEditor::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) endDrag();
  // Ends the hover that leaveEvent kept alive during the drag, for a release outside the view.
  if (!rect().contains(event->position().toPoint())) endHover();
}

void EasingEditor::enterEvent(QEnterEvent* event) {
  hoverAt(event->position());
  QWidget::enterEvent(event);
}

void EasingEditor::endHover() {
  hoverStart_.reset();
  hovered_.reset();
  followTicker();
  update();
}

void EasingEditor::leaveEvent(QEvent* event) {
  // A drag keeps its grab outside the view; the hover ends once it is over.
  if (!dragStart_) endHover();
  QWidget::leaveEvent(event);
}

void EasingEditor::hideEvent(QHideEvent* event) {
  // Hiding can interrupt a held button, so the drag is closed here for ended() to be emitted, and
  // ending the hover stops the ticker.
  endDrag();
  endHover();
  QWidget::hideEvent(event);
}

// Draws in layers, with the dot last so that it lies above the curve and knobs. The size is a
// parameter, so the drawing does not depend on the widget's own.
void EasingEditor::plot(QPainter& painter, QSizeF size, std::optional<double> progress) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF r = plotRect(size);

  QPen guide(QColor::fromRgbF(1, 1, 1, 0.12f), 1);
  guide.setDashPattern({3, 3});
  painter.setPen(guide);
  for (double value : {0.0, 1.0}) {
    const double y = viewPoint({0, value}, size).y();
    painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }

  if (sample_) {
    QPainterPath curve;
    // 97 samples make 96 straight segments, including both ends.
    for (int i = 0; i <= 96; ++i) {
      const double t = i / 96.0;
      const QPointF at = viewPoint({t, sample_(t)}, size);
      if (i == 0) curve.moveTo(at);
      else curve.lineTo(at);
    }
    QPen stroke(Theme::ink, 2);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(curve, stroke);
  }

  if (handles_) {
    const QPointF start = viewPoint({0, 0}, size), end = viewPoint({1, 1}, size);
    const QPointF knob0 = viewPoint({handles_->x1, handles_->y1}, size);
    const QPointF knob1 = viewPoint({handles_->x2, handles_->y2}, size);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 1));
    painter.drawLine(start, knob0);
    painter.drawLine(end, knob1);
    // The dragged knob stays lit even when the pointer passes closer to the other one. With
    // neither dragged nor hovered, the empty optional equals no index.
    const std::optional<int> lit = dragging_ ? dragging_ : hovered_;
    int index = 0;
    for (const QPointF knob : {knob0, knob1}) {
      const bool highlighted = lit == index++;
      const QPainterPath shape = disc(knob, highlighted ? 12 : 10);
      painter.fillPath(shape, highlighted ? Theme::brand : Theme::ink);
      painter.strokePath(shape, QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 1));
    }
  }

  if (progress && sample_) {
    const double p = *progress;
    const QPointF dot = viewPoint({p, sample_(p)}, size);
    painter.fillPath(disc(dot, 8), Theme::brand);
    // A small mark at the right edge moves at the dot's height, showing the eased value without
    // the time.
    const QRectF tick(size.width() - 6, dot.y() - 1, 4, 2);
    painter.fillPath(Theme::continuous(tick, 1), Theme::brand);
  }
  painter.restore();
}

void EasingEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  const QPainterPath frame = Theme::continuous(bounds, 8);
  painter.setClipPath(frame);
  painter.fillPath(frame, QColor::fromRgbF(0, 0, 0, 0.35f));
  // The 0 is never used as a time, since progressAt returns nothing while no preview runs.
  plot(painter, bounds.size(), progressAt(previewing() ? lastTick_ : 0));
  if (handles_) {
    AlloText label(describe(*handles_), Allo::font(12, 400, true), {.tabular = true});
    label.layout();
    label.draw(painter,
               QPointF(bounds.right() - 8 - label.size().width(), bounds.bottom() - 6 - label.size().height()),
               Theme::textTertiary);
  }
  // The half-point inset puts the 1 pt border wholly inside the clip, and the radius shrinks from
  // 8 to 7.5 to stay parallel with the frame.
  painter.strokePath(Theme::continuous(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 7.5),
                     QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
}
