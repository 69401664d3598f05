/*
 * Counts free slots and queues waiters under one lock. A waiter's resumed flag means it owns a
 * slot, whether granted at once or handed over by release().
 */
#include "Core/ConcurrencyLimiter.h"

#include <algorithm>

std::unique_ptr<ConcurrencyLimiter::Place> ConcurrencyLimiter::reserve() {
  auto waiter = std::make_shared<Waiter>();
  std::lock_guard guard(lock_);
  if (available_ > 0) {
    --available_;
    waiter->resumed = true;
  } else {
    waiting_.push_back(waiter);
  }
  return std::unique_ptr<Place>(new Place(this, std::move(waiter)));
}

void ConcurrencyLimiter::acquire(std::function<void()> start) {
  {
    std::lock_guard guard(lock_);
    if (available_ <= 0) {
      auto waiter = std::make_shared<Waiter>();
      waiter->resume = std::move(start);
      waiting_.push_back(std::move(waiter));
      return;
    }
    --available_;
  }
  // Called after the lock is dropped: start may reach release(), which takes the same lock.
  start();
}

void ConcurrencyLimiter::wait(Waiter& waiter) {
  std::unique_lock guard(lock_);
  // The flag is tested before sleeping, so a turn granted before this call is not missed.
  changed_.wait(guard, [&] { return waiter.resumed; });
}

void ConcurrencyLimiter::release() {
  std::function<void()> resume;
  {
    std::lock_guard guard(lock_);
    if (waiting_.empty()) {
      ++available_;
      return;
    }
    // The slot passes straight to the oldest waiter; available_ stays as it is.
    const std::shared_ptr<Waiter> next = waiting_.front();
    waiting_.pop_front();
    next->resumed = true;
    resume = std::move(next->resume);
  }
  // All threads share one condition, so all are woken; notify_one could pick one whose flag is
  // still false.
  if (resume)
    resume();
  else
    changed_.notify_all();
}

void ConcurrencyLimiter::giveBack(const std::shared_ptr<Waiter>& waiter) {
  {
    std::lock_guard guard(lock_);
    // Still queued means no slot is held, so leaving the queue is enough; otherwise the slot must
    // be passed on.
    if (!waiter->resumed) {
      waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), waiter), waiting_.end());
      return;
    }
  }
  release();
}

ConcurrencyLimiter::Place::~Place() {
  if (!used_) limiter_->giveBack(waiter_);
}
