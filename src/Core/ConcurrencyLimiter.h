#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

// At most a fixed number of operations at once; waiting callers get their
// slot in the order they asked. Waiting is not cancellable: an operation
// checks for cancellation itself once it runs. Blocks the calling (worker)
// thread while it waits.
class ConcurrencyLimiter {
public:
  // Not named "slots": Qt defines that word away when its headers come first.
  explicit ConcurrencyLimiter(int count) : available_(count) {}
  ConcurrencyLimiter(const ConcurrencyLimiter&) = delete;
  ConcurrencyLimiter& operator=(const ConcurrencyLimiter&) = delete;

  // Waits for a slot, runs operation and frees the slot also when it throws.
  template <class Operation>
  decltype(auto) run(Operation&& operation) {
    acquire();
    struct Release {
      ConcurrencyLimiter* limiter;
      ~Release() { limiter->release(); }
    } release{this};
    return std::forward<Operation>(operation)();
  }

private:
  struct Waiter {
    bool resumed = false;
  };

  void acquire();
  void release();

  std::mutex lock_;
  std::condition_variable changed_;
  int available_;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};
