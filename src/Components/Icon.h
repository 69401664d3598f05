#pragma once

#include "Components/IconName.h"

#include <QColor>
#include <QWidget>

class QPainter;

// One interface icon, tinted by its coverage, centred in a size x size square.
// A missing icon file leaves the square empty but keeps its space.
class Icon : public QWidget {
  Q_OBJECT

public:
  Icon(IconName name, double size, QColor color, QWidget* parent = nullptr);

  IconName name() const { return name_; }
  void setName(IconName name);
  void setColor(const QColor& color);

  QSize sizeHint() const override;

  // Draws the icon centred on square; returns false when the file is missing.
  static bool draw(QPainter& painter, const QRectF& square, IconName name, double size, const QColor& color);

protected:
  void paintEvent(QPaintEvent*) override;

private:
  IconName name_;
  double size_;
  QColor color_;
};
