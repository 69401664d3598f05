#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

// Background work: a task runs on a worker thread with a stop token, and its
// result hops back to the thread of a receiver object by queued invocation.
// A cancelled task's result is dropped, and so is one whose receiver is gone.
namespace Background {

// Worker threads for long, mostly blocking work (helper processes, downloads,
// decoding). Sized well above the core count: most of its threads wait.
QThreadPool& pool();

// Runs fn on the receiver's thread on a later turn of its event loop; dropped
// when the receiver is destroyed first.
template <class Fn>
void post(QObject* receiver, Fn&& fn) {
  QMetaObject::invokeMethod(receiver, std::forward<Fn>(fn), Qt::QueuedConnection);
}

// What a task produced: its value, or the exception it threw.
template <class T>
class Outcome {
public:
  explicit Outcome(T value) : state_(std::move(value)) {}
  explicit Outcome(std::exception_ptr error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  // The value; rethrows the task's exception.
  T& get() {
    if (auto* e = std::get_if<std::exception_ptr>(&state_)) std::rethrow_exception(*e);
    return std::get<T>(state_);
  }
  std::exception_ptr error() const {
    if (auto* e = std::get_if<std::exception_ptr>(&state_)) return *e;
    return nullptr;
  }

private:
  std::variant<T, std::exception_ptr> state_;
};

// A handle on one started task; copies share the task. Cancelling requests the
// stop and guarantees that the completion is not delivered afterwards.
class Task {
public:
  Task() = default;
  explicit Task(std::shared_ptr<std::stop_source> stop) : stop_(std::move(stop)) {}

  void cancel() const {
    if (stop_) stop_->request_stop();
  }
  bool isCancelled() const { return stop_ && stop_->stop_requested(); }
  bool isValid() const { return bool(stop_); }
  std::stop_token token() const { return stop_ ? stop_->get_token() : std::stop_token{}; }

private:
  std::shared_ptr<std::stop_source> stop_;
};

struct ReceiverLink {
  std::mutex lock;
  QObject* target = nullptr;
  QMetaObject::Connection watch;
};

// Posts calls to a receiver from any thread, and drops them once the receiver
// is destroyed: the check and the post happen under the lock that the
// receiver's destruction takes, so a post never reaches a receiver being torn
// down. Copies share the receiver.
class Mailbox {
public:
  explicit Mailbox(QObject* receiver) : link_(std::make_shared<ReceiverLink>()) {
    link_->target = receiver;
    link_->watch = QObject::connect(receiver, &QObject::destroyed, [link = link_] {
      std::lock_guard guard(link->lock);
      link->target = nullptr;
    });
  }

  template <class Fn>
  void post(Fn&& fn) const {
    std::lock_guard guard(link_->lock);
    if (link_->target) QMetaObject::invokeMethod(link_->target, std::forward<Fn>(fn), Qt::QueuedConnection);
  }

private:
  std::shared_ptr<ReceiverLink> link_;
};

template <class F>
using ResultOf = std::invoke_result_t<F, std::stop_token>;

template <class F>
using ValueOf = std::conditional_t<std::is_void_v<ResultOf<F>>, std::monostate, ResultOf<F>>;

// Starts work(stop_token) through launch, which is handed the whole job and
// runs it on some worker thread, now or later (after waiting for a slot);
// done(Outcome<value>) then runs on the receiver's thread unless the task was
// cancelled or the receiver destroyed. A void work delivers Outcome<std::monostate>.
template <class Work, class Done, class Launch>
Task run(QObject* receiver, Work work, Done done, Launch launch) {
  auto stop = std::make_shared<std::stop_source>();
  Task task(stop);
  // The worker posts only while it holds the link's lock, and the receiver's
  // destruction clears the link under the same lock, so a receiver that goes
  // away while a result is being posted is never touched.
  auto link = std::make_shared<ReceiverLink>();
  link->target = receiver;
  link->watch = QObject::connect(receiver, &QObject::destroyed, [link] {
    std::lock_guard guard(link->lock);
    link->target = nullptr;
  });
  // Held by pointer: the pool and the queued call take copyable functions only.
  auto body = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
  launch(std::function<void()>([stop, link, body]() {
    using V = ValueOf<Work>;
    std::optional<Outcome<V>> outcome;
    try {
      if constexpr (std::is_void_v<ResultOf<Work>>) {
        body->first(stop->get_token());
        outcome.emplace(V{});
      } else {
        outcome.emplace(body->first(stop->get_token()));
      }
    } catch (...) {
      outcome.emplace(std::current_exception());
    }
    auto result = std::make_shared<Outcome<V>>(std::move(*outcome));
    std::lock_guard guard(link->lock);
    if (!stop->stop_requested() && link->target) {
      // A posted call is dropped by Qt when its receiver is destroyed before it runs.
      QMetaObject::invokeMethod(
          link->target,
          [stop, body, result]() {
            // Checked again on the receiver's thread: a cancel may land while the result is queued.
            if (!stop->stop_requested()) body->second(std::move(*result));
          },
          Qt::QueuedConnection);
    }
    // Only now: until the post is done, a receiver being destroyed waits in its handler.
    if (link->target) QObject::disconnect(link->watch);
  }));
  return task;
}

// Starts work(stop_token) on the pool; see above.
template <class Work, class Done>
Task run(QObject* receiver, Work work, Done done) {
  return run(receiver, std::move(work), std::move(done), [](std::function<void()> job) { pool().start(std::move(job)); });
}

}
