#pragma once

#include "Features/Captions/Engine/CaptionEasing.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class FrameTicker;
class QPainter;

// The plot of an easing curve: the eased value against time, the two control
// points of a cubic Bezier easing as draggable knobs, and, while the pointer
// rests on it, a dot that runs along the curve at the entrance's real speed.
// It keeps no curve: each drag step reports a whole new curve and the knobs
// move when the owner passes it back.
class EasingEditor : public QWidget {
  Q_OBJECT

public:
  using Sample = std::function<double(double)>;
  using OnChange = std::function<void(const EasingCurve&)>;

  struct CurvePoint {
    double x = 0;
    double y = 0;

    bool operator==(const CurvePoint&) const = default;
  };

  static constexpr double viewHeight = 164;
  static constexpr double inset = 14;

  EasingEditor(std::optional<EasingCurve> handles, double duration, Sample sample, OnChange onChange,
               QWidget* parent = nullptr);

  void setHandles(std::optional<EasingCurve> handles);
  const std::optional<EasingCurve>& handles() const { return handles_; }
  void setDuration(double seconds);
  double duration() const { return duration_; }
  void setSample(Sample sample);

  std::optional<int> draggingHandle() const { return dragging_; }
  std::optional<int> hoveredHandle() const { return hovered_; }
  std::optional<double> hoverStart() const { return hoverStart_; }
  // The preview dot runs: hovered, no drag and motion not reduced.
  bool previewing() const;
  // The dot's progress at a steady-clock time, none while it does not run.
  std::optional<double> progressAt(double now) const;

  // The plot rectangle: the view inset by 14 pt on every side.
  static QRectF plotRect(QSizeF size);
  static QPointF viewPoint(CurvePoint point, QSizeF size);
  // A view point to a curve point, each coordinate rounded to two decimals; not clamped.
  static CurvePoint valueAt(QPointF point, QSizeF size);
  // The handle whose knob lies nearest the point, if within the distance (a tie gives 0).
  static std::optional<int> handleNear(const std::optional<EasingCurve>& handles, QPointF point, QSizeF size,
                                       double within);
  // The curve with one handle moved to a view point, both handles clamped to x 0...1, y -0.4...1.6.
  static EasingCurve dragged(const EasingCurve& curve, int handle, QPointF point, QSizeF size);
  // "0.33, 1.00, 0.68, 1.00".
  static QString describe(const EasingCurve& curve);
  // Progress of the dot e seconds into a hover: runs for the duration, rests 0.6 s at the end.
  static double runProgress(double elapsed, double duration);

  // Draws the guides, the curve, the handles and, with a progress, the dot and its tick.
  void plot(QPainter& painter, QSizeF size, std::optional<double> progress) const;

  QSize sizeHint() const override { return {272, static_cast<int>(viewHeight)}; }
  QSize minimumSizeHint() const override { return {120, static_cast<int>(viewHeight)}; }

signals:
  void began();
  void ended();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void hoverAt(QPointF point);
  void dragTo(QPointF point);
  void endDrag();
  void endHover();
  void followTicker();

  std::optional<EasingCurve> handles_;
  double duration_;
  Sample sample_;
  OnChange onChange_;
  std::optional<int> dragging_;
  std::optional<int> hovered_;
  std::optional<double> hoverStart_;
  std::optional<QPointF> dragStart_;
  double lastTick_ = 0;
  FrameTicker* ticker_;
};
