#pragma once

#include "Core/Motion.h"

#include <QWidget>

#include <optional>

class FrameTicker;
class QPainter;

// A circular indicator: a brand arc from twelve o'clock over a track, or the
// brand spinner while the fraction is unknown.
class ProgressRing : public QWidget {
  Q_OBJECT

public:
  ProgressRing(std::optional<double> value, double size, double lineWidth, QWidget* parent = nullptr);

  // The share of the circle the arc covers: the value within 0.02...1.
  static double arcFraction(double value);
  static void draw(QPainter& painter, const QRectF& square, double fraction, double lineWidth);

  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  // The arc as drawn now (it eases towards the value).
  double shownFraction() const { return shown_.toDouble(); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::optional<double> value_;
  double size_;
  double lineWidth_;
  AnimatedValue shown_;
  FrameTicker* ticker_ = nullptr;
};
