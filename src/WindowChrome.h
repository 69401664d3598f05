#pragma once

#include <QWidget>

// The main window draws its own title-bar buttons in the header's leading 84
// points and moves and resizes through the window system
// (startSystemMove/startSystemResize). Where the window system refuses a
// system move, the window goes back to native decorations.
namespace WindowChrome {

// Makes the window frameless with its own buttons (on the header) and resize grips.
void install(QWidget* window, QWidget* header);
bool frameless(const QWidget* window);
void startMove(QWidget* window);
void toggleMaximized(QWidget* window);
void useNativeDecorations(QWidget* window);

// Where a title-bar button of that size sits in a bar of height barHeight:
// inset = round((barHeight - h) / 2), origin (i * pitch + inset, (h - w) / 2 + inset).
struct ButtonPlacement {
  int inset;
  int bar;
  QPoint origin[3];
};
ButtonPlacement placeButtons(QSize button, int pitch, int barHeight = 52);

}

// Close, minimise and zoom as three small discs; the close goes through the quit guard.
class WindowButtons : public QWidget {
  Q_OBJECT

public:
  static constexpr QSize button{14, 16};
  static constexpr int pitch = 20;

  explicit WindowButtons(QWidget* window, QWidget* parent = nullptr);

  // The button under a point, -1 for none: 0 close, 1 minimise, 2 zoom.
  int buttonAt(QPoint point) const;
  QRect buttonRect(int index) const;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QWidget* window_;
  int hovered_ = -1;
  int pressed_ = -1;
};
