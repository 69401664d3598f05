#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace TestSupport {

// Runs the event loop until done() holds or the time is up; returns done().
template <class Pred>
bool waitUntil(Pred done, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

// Waits without the event loop (for a worker-thread test) until a file
// exists, such as the mark a stand-in helper leaves once it is running.
inline bool waitForFile(const QString& path, int timeoutMs = 10000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!QFile::exists(path) && !deadline.hasExpired()) QThread::msleep(5);
  return QFile::exists(path);
}

}
