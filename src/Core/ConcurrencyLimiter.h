#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// At most a fixed number of operations at once; waiting callers get their
// slot in the order they asked. Waiting is not cancellable: an operation
// checks for cancellation itself once it runs. run() blocks the calling
// (worker) thread while it waits; acquire() waits holding no thread.
class ConcurrencyLimiter {
  struct Waiter {
    bool resumed = false;
    std::function<void()> resume;  // set for acquire(): called instead of waking a thread
  };

public:
  // Not named "slots": Qt defines that word away when its headers come first.
  explicit ConcurrencyLimiter(int count) : available_(count) {}
  ConcurrencyLimiter(const ConcurrencyLimiter&) = delete;
  ConcurrencyLimiter& operator=(const ConcurrencyLimiter&) = delete;

  // A place in line, taken when reserve() is called. Callers that hand their
  // operation to a worker thread reserve first, on their own thread, so the
  // order of asking is kept even when the workers start in another order. A
  // place that is never used gives its turn (or its slot) back when destroyed.
  class Place {
  public:
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place();

  private:
    friend class ConcurrencyLimiter;
    Place(ConcurrencyLimiter* limiter, std::shared_ptr<Waiter> waiter)
        : limiter_(limiter), waiter_(std::move(waiter)) {}
    ConcurrencyLimiter* limiter_;
    std::shared_ptr<Waiter> waiter_;
    bool used_ = false;
  };

  std::unique_ptr<Place> reserve();

  // Takes a slot for `start`, which is called once it has one: at once on this
  // thread when a slot is free, else on the thread whose release() frees it.
  // `start` should only hand its work on (to a thread pool); the slot is held
  // until release() is called for it.
  void acquire(std::function<void()> start);
  void release();

  // Waits for the place's turn, runs operation and frees the slot also when it throws.
  template <class Operation>
  decltype(auto) run(Place& place, Operation&& operation) {
    place.used_ = true;
    wait(*place.waiter_);
    struct Release {
      ConcurrencyLimiter* limiter;
      ~Release() { limiter->release(); }
    } release{this};
    return std::forward<Operation>(operation)();
  }

  // Takes a place now and runs operation in its turn.
  template <class Operation>
  decltype(auto) run(Operation&& operation) {
    return run(*reserve(), std::forward<Operation>(operation));
  }

private:
  void wait(Waiter& waiter);
  void giveBack(const std::shared_ptr<Waiter>& waiter);

  std::mutex lock_;
  std::condition_variable changed_;
  int available_;
  std::deque<std::shared_ptr<Waiter>> waiting_;
};
