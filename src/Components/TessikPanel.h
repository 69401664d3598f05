#pragma once

#include <QPainterPath>
#include <QWidget>

class QPainter;
class QVBoxLayout;

// The panel chrome: a card-coloured rounded rectangle (16 pt corners) with a
// hairline border inside its edge, drawn over the panel's children.
class TessikPanel : public QWidget {
  Q_OBJECT

public:
  explicit TessikPanel(QWidget* parent = nullptr);

  static constexpr double radius = 16;
  static void paintBackground(QPainter& painter, const QRectF& rect);
  static void paintBorder(QPainter& painter, const QRectF& rect);

  // The panel's rounded shape in the coordinates of a widget inside it, the
  // clip for what a child paints up to the panel's edge; the widget's own
  // rectangle when no panel holds it.
  static QPainterPath shapeAround(const QWidget* child);
  // The y of a child's top edge within its panel (its own y without one).
  static int topInPanel(const QWidget* child);

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void childEvent(QChildEvent* event) override;

private:
  QWidget* border_ = nullptr;
};
