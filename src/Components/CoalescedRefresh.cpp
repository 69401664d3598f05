/*
 * A flag set by schedule() and cleared by flush() folds repeated requests into one queued call.
 */
#include "Components/CoalescedRefresh.h"

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> run)
    : QObject(owner), run_(std::move(run)) {}

void CoalescedRefresh::schedule() {
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(this, &CoalescedRefresh::flush, Qt::QueuedConnection);
}

void CoalescedRefresh::flush() {
  if (!pending_) return;
  // Cleared first so that run_ can schedule another pass.
  pending_ = false;
  run_();
}
