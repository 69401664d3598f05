/*
 * Replaces the window system's frame with three painted buttons and invisible strips along the
 * edges and corners, and hands moving and resizing to the window system. install sets this up, and
 * the strips then follow the window through an event filter. When a system move or resize is
 * refused, useNativeDecorations restores the native frame, hides buttons and strips, and marks the
 * window with a property so that a later install leaves it framed. The frameless window flag is
 * the state the functions consult.
 */
#include "WindowChrome.h"

#include "Core/Theme.h"
#include "QuitGuard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cmath>

namespace {

// Thickness of the strips and side of the corner squares.
constexpr int grip = 5;
const char* const nativeProperty = "tessikNativeDecorations";

// An invisible strip along a window edge that starts a system resize.
class Grip : public QWidget {
public:
  Grip(QWidget* window, Qt::Edges edges) : QWidget(window), window_(window), edges_(edges) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    const bool horizontal = edges == Qt::LeftEdge || edges == Qt::RightEdge;
    const bool vertical = edges == Qt::TopEdge || edges == Qt::BottomEdge;
    // The F diagonal runs from top left to bottom right, the B diagonal from top right to bottom
    // left.
    if (horizontal) setCursor(Qt::SizeHorCursor);
    else if (vertical) setCursor(Qt::SizeVerCursor);
    else if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
      setCursor(Qt::SizeFDiagCursor);
    else setCursor(Qt::SizeBDiagCursor);
    // A child gets no event of its own when its window changes size, so the strip watches the
    // window.
    window->installEventFilter(this);
    place();
  }

protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // Before the native window exists there is no handle, and the press does nothing.
    if (QWindow* handle = window_->windowHandle(); handle && !handle->startSystemResize(edges_))
      WindowChrome::useNativeDecorations(window_);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The state change matters as well as the size: maximising hides the strips and restoring
    // brings them back. The event is passed on, not consumed.
    if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::WindowStateChange)) place();
    return QWidget::eventFilter(watched, event);
  }

private:
  void place() {
    const QRect r = window_->rect();
    const int w = r.width(), h = r.height();
    QRect g;
    // The sides stop short of the corners so that the corner squares keep their own cursor. In a
    // window of 800 by 600 the left strip starts at (0, 5) and measures 5 by 590.
    if (edges_ == Qt::LeftEdge) g = {0, grip, grip, h - 2 * grip};
    else if (edges_ == Qt::RightEdge) g = {w - grip, grip, grip, h - 2 * grip};
    else if (edges_ == Qt::TopEdge) g = {grip, 0, w - 2 * grip, grip};
    else if (edges_ == Qt::BottomEdge) g = {grip, h - grip, w - 2 * grip, grip};
    else {
      // A corner without the left edge lies on the right: at width 800 its x is 795.
      const int x = edges_ & Qt::LeftEdge ? 0 : w - grip;
      const int y = edges_ & Qt::TopEdge ? 0 : h - grip;
      g = {x, y, grip, grip};
    }
    setGeometry(g);
    const bool maximised = window_->isMaximized() || window_->isFullScreen();
    setVisible(WindowChrome::frameless(window_) && !maximised);
    // Header and content are siblings of the strip and would take its presses if they lay above
    // it.
    raise();
  }

  QWidget* window_;
  Qt::Edges edges_;
};

}

namespace WindowChrome {

// A button of 14 by 16 in a bar of 52 gives inset 18, bar 52 and origins (18, 19), (38, 19) and
// (58, 19). Halves round away from zero, so bar can differ from barHeight: 51 gives 17.5, inset 18
// and bar 52.
ButtonPlacement placeButtons(QSize button, int pitch, int barHeight) {
  ButtonPlacement p{};
  p.inset = static_cast<int>(std::lround((barHeight - button.height()) / 2.0));
  p.bar = 2 * p.inset + button.height();
  for (int i = 0; i < 3; ++i)
    p.origin[i] = QPoint(i * pitch + p.inset, (button.height() - button.width()) / 2 + p.inset);
  return p;
}

bool frameless(const QWidget* window) { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }

void install(QWidget* window, QWidget* header) {
  // Changing the flag hides a window that is already shown, and nothing here shows it again.
  if (!window->property(nativeProperty).toBool()) window->setWindowFlag(Qt::FramelessWindowHint, true);
  auto* buttons = new WindowButtons(window, header);
  buttons->setObjectName(QStringLiteral("windowButtons"));
  buttons->setGeometry(0, 0, 84, 52);
  buttons->setVisible(frameless(window));
  for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                          Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
    new Grip(window, edges);
}

void startMove(QWidget* window) {
  if (!frameless(window)) return;
  QWindow* handle = window->windowHandle();
  // With a native frame the function has already returned, so a refusal switches the frame once.
  if (handle && !handle->startSystemMove()) useNativeDecorations(window);
}

void toggleMaximized(QWidget* window) {
  if (window->isMaximized()) window->showNormal();
  else window->showMaximized();
}

void useNativeDecorations(QWidget* window) {
  if (!frameless(window)) return;
  window->setProperty(nativeProperty, true);
  // Read before the flag changes, because setWindowFlag hides the window; a window that was hidden
  // stays hidden.
  const bool shown = window->isVisible();
  window->setWindowFlag(Qt::FramelessWindowHint, false);
  for (auto* buttons : window->findChildren<WindowButtons*>()) buttons->hide();
  // Grip has no Q_OBJECT macro, so findChildren cannot select it by type and a dynamic_cast does.
  for (QWidget* child : window->findChildren<QWidget*>())
    if (dynamic_cast<Grip*>(child)) child->hide();
  if (shown) window->show();
}

}

WindowButtons::WindowButtons(QWidget* window, QWidget* parent) : QWidget(parent), window_(window) {
  // Without tracking, move events arrive only while a mouse button is held, and hover would go
  // unnoticed.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  setAccessibleName(QStringLiteral("Window controls"));
}

QRect WindowButtons::buttonRect(int index) const {
  const auto placement = WindowChrome::placeButtons(button, pitch, height());
  // The width is used for both sides: the area is a square of 14, centred in the button's height
  // of 16 by placeButtons.
  return QRect(placement.origin[index], QSize(button.width(), button.width()));
}

int WindowButtons::buttonAt(QPoint point) const {
  // The margin of 3 widens each square to 20, which equals the pitch, so neighbouring targets
  // touch without overlapping: x 15 to 34, 35 to 54 and 55 to 74.
  for (int i = 0; i < 3; ++i)
    if (buttonRect(i).adjusted(-3, -3, 3, 3).contains(point)) return i;
  return -1;
}

void WindowButtons::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool active = window_->isActiveWindow();
  for (int i = 0; i < 3; ++i) {
    const QRectF r = buttonRect(i);
    const QRectF disc(r.center().x() - 6, r.center().y() - 6, 12, 12);
    // Hover lightens the three discs together; the pressed disc then overrides its own fill.
    QColor fill = hovered_ >= 0 ? QColor(0x4A, 0x4A, 0x4A) : (active ? QColor(0x3A, 0x3A, 0x3A) : QColor(0x2C, 0x2C, 0x2C));
    if (pressed_ == i) fill = QColor(0x5A, 0x5A, 0x5A);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (hovered_ < 0) continue;
    // The glyphs show while the pointer is over the group.
    painter.setPen(QPen(Theme::ink, 1.2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = disc.center();
    if (i == 0) {
      painter.drawLine(c + QPointF(-2.5, -2.5), c + QPointF(2.5, 2.5));
      painter.drawLine(c + QPointF(-2.5, 2.5), c + QPointF(2.5, -2.5));
    } else if (i == 1) {
      painter.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    } else {
      painter.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
      painter.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
    }
  }
}

void WindowButtons::mouseMoveEvent(QMouseEvent* event) {
  // hovered_ is a flag for the whole group, 1 or -1, not the index of a button.
  const int now = buttonAt(event->position().toPoint()) >= 0 ? 1 : -1;
  if (now != hovered_) {
    hovered_ = now;
    update();
  }
}

void WindowButtons::leaveEvent(QEvent*) {
  hovered_ = -1;
  update();
}

void WindowButtons::mousePressEvent(QMouseEvent* event) {
  pressed_ = buttonAt(event->position().toPoint());
  if (pressed_ < 0) {
    event->ignore();  // the header moves the window
    return;
  }
  update();
}

void WindowButtons::mouseReleaseEvent(QMouseEvent* event) {
  const int released = buttonAt(event->position().toPoint());
  // The press is copied and cleared first, so the disc no longer counts as pressed when the action
  // runs.
  const int pressed = pressed_;
  pressed_ = -1;
  update();
  // Sliding off the pressed button before letting go, even onto another one, cancels the action.
  if (released < 0 || released != pressed) return;
  switch (released) {
    case 0: QuitGuard::requestQuit(); break;
    case 1: window_->showMinimized(); break;
    case 2: WindowChrome::toggleMaximized(window_); break;
  }
}
