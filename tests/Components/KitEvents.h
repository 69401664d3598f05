/*
 * Builds input events by hand and hands them to a widget with sendEvent, which returns once they
 * are handled, so a test can check the outcome on its next line. A second helper side renders a
 * widget to an image for pixel checks.
 */
#pragma once

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

// Pointer and key input delivered to a widget the way the window system would.
namespace KitEvents {

inline QPointF global(QWidget* w, QPointF local) { return w->mapToGlobal(local); }

inline void hover(QWidget* w, QPointF at) {
  // Enter comes before the move, as when a real pointer arrives.
  QEnterEvent enter(at, at, global(w, at));
  QApplication::sendEvent(w, &enter);
  QMouseEvent move(QEvent::MouseMove, at, global(w, at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &move);
}

inline void leave(QWidget* w) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(w, &event);
}

inline void press(QWidget* w, QPointF at) {
  QMouseEvent event(QEvent::MouseButtonPress, at, global(w, at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

inline void release(QWidget* w, QPointF at) {
  // The left button is the cause of the event but is no longer among the buttons held, hence
  // NoButton for the state.
  QMouseEvent event(QEvent::MouseButtonRelease, at, global(w, at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

inline void click(QWidget* w, QPointF at) {
  press(w, at);
  release(w, at);
}

inline void click(QWidget* w) { click(w, QRectF(w->rect()).center()); }

inline void key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Sent straight to the widget, so window shortcuts aren't matched first; tests about shortcuts
  // use QTest::keyClick instead.
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(w, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(w, &up);
}

// The widget drawn over a background colour, at one device pixel per point.
inline QImage render(QWidget* w, const QColor& background) {
  QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  // DrawChildren without DrawWindowBackground keeps the given colour wherever the widget paints
  // nothing itself.
  w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}
