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

void ConcurrencyLimiter::wait(Waiter& waiter) {
  std::unique_lock guard(lock_);
  changed_.wait(guard, [&] { return waiter.resumed; });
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

void ConcurrencyLimiter::giveBack(const std::shared_ptr<Waiter>& waiter) {
  {
    std::lock_guard guard(lock_);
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
