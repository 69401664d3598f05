#pragma once

#include <QObject>

#include <functional>

// Runs a view's refresh once per event-loop pass however often it is asked
// for: a drag makes one revision per mouse move, the view reads once.
class CoalescedRefresh : public QObject {
  Q_OBJECT

public:
  CoalescedRefresh(QObject* owner, std::function<void()> run);

  void schedule();
  bool pending() const { return pending_; }
  // Runs a pending refresh now.
  void flush();

private:
  std::function<void()> run_;
  bool pending_ = false;
};
