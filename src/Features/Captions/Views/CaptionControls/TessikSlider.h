#pragma once

#include "Core/AlloText.h"
#include "Core/Motion.h"

#include <QString>
#include <QWidget>

#include <functional>

// A compact slider with its value readout. It never keeps the value: every
// pointer position is reported through onChange and the thumb moves only
// when the owner passes the new value back with setValue. A drag is reported
// as began, one change per pointer move, ended, so an owner can make it one
// undo step.
class TessikSlider : public QWidget {
  Q_OBJECT

public:
  using Format = std::function<QString(double)>;
  using OnChange = std::function<void(double)>;

  struct Range {
    double lower = 0;
    double upper = 1;

    bool operator==(const Range&) const = default;
  };

  TessikSlider(const QString& label, double value, Range range, double step, Format format, OnChange onChange,
               QWidget* parent = nullptr);

  const QString& label() const { return label_; }
  double value() const { return value_; }
  void setValue(double value);
  Range range() const { return range_; }
  double step() const { return step_; }
  void setRange(Range range, double step);
  QString readout() const { return format_(value_); }
  bool dragging() const { return dragging_; }

  // The track's rectangle in the widget; the readout column follows it.
  QRectF trackRect() const;
  QRectF thumbRect() const;

  // The accessibility adjustments: one step (or a twentieth of the range) up or down.
  void increment();
  void decrement();

  // Whole number, halves away from zero, no grouping; never fails.
  static QString integerFormat(double value);
  // Where the value sits in the range, 0...1; 0 for an empty range.
  static double fraction(double value, Range range);
  // The nearest multiple of the step counted from zero, halves away from zero.
  // When 1/step is a whole number k the multiple is computed as n/k, so 0.7
  // with step 0.1 stays 0.7 instead of becoming 0.7000000000000001.
  static double snap(double value, double step);
  // A pointer x in the track's coordinates to a value of the range.
  static double resolve(double x, double width, Range range, double step);
  // The value after an accessibility increment (+1) or decrement (-1).
  static double adjusted(double value, int direction, Range range, double step);

  QSize sizeHint() const override { return {200, 22}; }
  QSize minimumSizeHint() const override { return {80, 22}; }

signals:
  void began();
  void ended();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void report(double x);
  void endDrag();
  void relayoutReadout();

  QString label_;
  double value_;
  Range range_;
  double step_;
  Format format_;
  OnChange onChange_;
  bool dragging_ = false;
  AnimatedValue thumbScale_{1.0};
  AlloText readoutText_;
};
