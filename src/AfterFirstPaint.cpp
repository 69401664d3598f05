/*
 * Waits for a widget's first paint with an event filter that removes itself, then queues the given
 * work on that widget's event loop.
 */
#include "AfterFirstPaint.h"

#include <QEvent>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
  // Owned by painted, so a widget destroyed before it paints takes the work with it.
  FirstPaintWatch(QWidget* painted, std::function<void()> work) : QObject(painted), work_(std::move(work)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Deferred because this object's own eventFilter is still running.
      deleteLater();
      // On the next turn, once the painted frame went to the screen.
      QMetaObject::invokeMethod(watched, std::move(work_), Qt::QueuedConnection);
    }
    return false;
  }

private:
  std::function<void()> work_;
};

}

void afterFirstPaint(QWidget* painted, std::function<void()> work) {
  painted->installEventFilter(new FirstPaintWatch(painted, std::move(work)));
}
