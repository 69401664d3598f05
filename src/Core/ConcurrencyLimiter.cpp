#include "Core/ConcurrencyLimiter.h"

void ConcurrencyLimiter::acquire() {
  std::unique_lock guard(lock_);
  if (available_ > 0) {
    --available_;
    return;
  }
  auto waiter = std::make_shared<Waiter>();
  waiting_.push_back(waiter);
  changed_.wait(guard, [&] { return waiter->resumed; });
}

void ConcurrencyLimiter::release() {
  {
    std::lock_guard guard(lock_);
    if (waiting_.empty()) {
      ++available_;
      return;
    }
    // The slot passes straight to the oldest waiter; available_ stays as it is.
    waiting_.front()->resumed = true;
    waiting_.pop_front();
  }
  changed_.notify_all();
}
