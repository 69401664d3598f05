// A Qt header first, as in most of the program: its "slots" macro once
// emptied the limiter's constructor parameter and left it without slots.
#include <QObject>

#include "Core/ConcurrencyLimiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An operation that runs until the test lets it finish.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

template <class Pred>
bool eventually(Pred done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  return done();
}

}

TEST(ConcurrencyLimiterTest, TwoSlotsServeFiveCallersInArrivalOrder) {
  ConcurrencyLimiter limiter(2);
  std::mutex lock;
  std::vector<int> started;
  std::atomic<int> running{0}, most{0};
  Gate gates[5];
  auto startedCount = [&] {
    std::lock_guard guard(lock);
    return started.size();
  };
  std::vector<std::future<int>> callers;
  for (int i = 0; i < 5; ++i) {
    callers.push_back(std::async(std::launch::async, [&, i] {
      return limiter.run([&, i] {
        {
          std::lock_guard guard(lock);
          started.push_back(i);
        }
        most = std::max(most.load(), ++running);
        gates[i].opened.wait();
        --running;
        return i * 10;
      });
    }));
    // Each caller is running or in line before the next one calls.
    if (i < 2)
      ASSERT_TRUE(eventually([&] { return startedCount() == std::size_t(i) + 1; }));
    else
      std::this_thread::sleep_for(30ms);
  }
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(startedCount(), 2u) << "the other three wait";
  const int finishOrder[] = {1, 0, 2, 3, 4};
  for (std::size_t k = 0; k < 5; ++k) {
    gates[finishOrder[k]].open.set_value();
    const std::size_t expectedStarted = std::min<std::size_t>(5, k + 3);
    ASSERT_TRUE(eventually([&] { return startedCount() == expectedStarted; }));
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(callers[std::size_t(i)].get(), i * 10);
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(most.load(), 2);
}

TEST(ConcurrencyLimiterTest, ThrowingOperationFreesItsSlot) {
  ConcurrencyLimiter limiter(1);
  EXPECT_THROW(limiter.run([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  auto next = std::async(std::launch::async, [&] { return limiter.run([] { return 7; }); });
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(next.get(), 7);
  limiter.run([] {});
}
