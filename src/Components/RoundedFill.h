#pragma once

#include <QColor>
#include <QWidget>

// A plain backing: the widget's rectangle with continuous corners, filled.
class RoundedFill : public QWidget {
  Q_OBJECT

public:
  RoundedFill(QColor color, double radius, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QColor color_;
  double radius_;
};
