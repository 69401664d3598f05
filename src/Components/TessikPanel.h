#pragma once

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

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void childEvent(QChildEvent* event) override;

private:
  QWidget* border_ = nullptr;
};
