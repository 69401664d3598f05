#pragma once

#include "Core/Motion.h"

#include <QWidget>

#include <optional>

class FrameTicker;
class QPainter;

// A full-width progress bar in the pill shape; while the fraction is unknown a
// segment slides across it every 1.2 s.
class TessikProgress : public QWidget {
  Q_OBJECT

public:
  TessikProgress(std::optional<double> value, double height, QWidget* parent = nullptr);

  // The fill's width on a bar of width w: never shorter than the bar is high,
  // never longer than the bar.
  static double fillWidth(double value, double height, double width);
  // The sliding segment's left edge and width at a time of the kit's clock.
  static std::pair<double, double> segment(double seconds, double width);
  static void draw(QPainter& painter, const QRectF& bar, std::optional<double> fill, double seconds);

  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  double shownValue() const { return shown_.toDouble(); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  std::optional<double> value_;
  double height_;
  AnimatedValue shown_;
  FrameTicker* ticker_ = nullptr;
};
