#pragma once

#include <QWidget>

class QPainter;

// The brand mark in its own colours; takes no space when its file is missing.
class BirdMark : public QWidget {
  Q_OBJECT

public:
  explicit BirdMark(double size, QWidget* parent = nullptr);

  QSize sizeHint() const override;

  static bool draw(QPainter& painter, const QRectF& square, double size);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  double size_;
  bool present_;
};
