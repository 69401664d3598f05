#pragma once

#include <QColor>
#include <QWidget>

class FrameTicker;
class QPainter;

// An endless spinner: an open arc of 68 % that turns once every 0.7 s.
class TessikSpinner : public QWidget {
  Q_OBJECT

public:
  TessikSpinner(QColor tint, double size, QWidget* parent = nullptr);

  static double lineWidth(double size);
  // Rotation in degrees at a time of the kit's clock.
  static double rotation(double seconds);
  static void draw(QPainter& painter, const QRectF& square, const QColor& tint, double seconds);

  void setTint(const QColor& tint);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QColor tint_;
  double size_;
  FrameTicker* ticker_;
};
