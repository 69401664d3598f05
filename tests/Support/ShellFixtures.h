#pragma once

// The application window in a temporary home, for UI tests.

#include "Features/RootView.h"
#include "MainWindow.h"
#include "QuitGuard.h"
#include "Support/Sandbox.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include <memory>

namespace TestSupport {

// A main window over a fresh home; quitting is counted instead of done.
struct ShellWindow {
  explicit ShellWindow(RootView::Services services = {}) {
    QuitGuard::setQuitter([this] { ++quits; });
    window = std::make_unique<MainWindow>(std::move(services));
    window->resize(1280, 860);
    window->show();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }
  ~ShellWindow() {
    window.reset();
    QuitGuard::setQuitter({});
  }

  RootView& root() const { return *window->root(); }

  Sandbox sandbox;
  std::unique_ptr<MainWindow> window;
  int quits = 0;
};

// A file drag as the window system delivers it: enter and move over a
// widget, then a drop or a leave.
struct FileDrag {
  FileDrag(const QStringList& files, Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
      : allowed(allowed) {
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
  }

  // The action the target answered (IgnoreAction when it refused).
  Qt::DropAction enter(QWidget* target, QPoint at) {
    QDragEnterEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
  }
  Qt::DropAction move(QWidget* target, QPoint at) {
    QDragMoveEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
  }
  bool drop(QWidget* target, QPoint at) {
    QDropEvent event(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
  }
  void leave(QWidget* target) {
    QDragLeaveEvent event;
    QApplication::sendEvent(target, &event);
  }

  QMimeData data;
  Qt::DropActions allowed;
};

}
