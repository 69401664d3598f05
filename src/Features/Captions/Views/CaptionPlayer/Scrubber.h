#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;

// The thin position bar of the transport: a track, the part played and a knob
// that shows on hover and while dragging. It only shows a value out of a total
// and reports positions: for every pointer move of a drag (final false), then
// once more when the drag ends (final true).
class Scrubber : public QWidget {
  Q_OBJECT

public:
  using OnSeek = std::function<void(double position, bool final)>;
  // The widget reaches this far past each end of its track, so the knob stays
  // whole at 0 and at the total; the owner lets it overlap its spacing.
  static constexpr double knobRoom = 6;

  explicit Scrubber(OnSeek onSeek, QWidget* parent = nullptr);

  void setValue(double value);
  void setTotal(double total);
  double value() const { return value_; }
  double total() const { return total_; }
  const std::optional<double>& dragging() const { return dragging_; }
  bool hovering() const { return hovering_; }

  // The shown fraction of the total, 0...1.
  static double fraction(std::optional<double> dragging, double value, double total);
  // The position under a pointer at x of a bar width wide.
  static double position(double x, double width, double total);
  // The track and the knob for a widget width wide showing fraction f.
  static QRectF track(double width, double height);
  static QRectF knob(double width, double height, double f);
  // The accessibility adjustments: five seconds on or back, as final reports.
  void increment();
  void decrement();

  QSize sizeHint() const override { return {240 + 2 * int(knobRoom), 20}; }
  QSize minimumSizeHint() const override { return {40 + 2 * int(knobRoom), 20}; }

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void setHovering(bool on);
  void followKnob();

  OnSeek onSeek_;
  double value_ = 0;
  double total_ = 0;
  std::optional<double> dragging_;
  bool hovering_ = false;
  AnimatedValue* knob_;
};
