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
    // The place in line is taken here, so the order of asking does not
    // depend on when each thread gets to run.
    std::shared_ptr<ConcurrencyLimiter::Place> place = limiter.reserve();
    callers.push_back(std::async(std::launch::async, [&, i, place] {
      return limiter.run(*place, [&, i] {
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
    if (i < 2) {
      ASSERT_TRUE(eventually([&] { return startedCount() == std::size_t(i) + 1; }));
    }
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

// Places are taken in the order reserve() is called, whatever order the
// workers then start in; an unused place gives its slot or its turn back.
TEST(ConcurrencyLimiterTest, ReservedPlacesKeepTheOrderOfReserving) {
  ConcurrencyLimiter limiter(1);
  auto holder = limiter.reserve();
  auto unused = limiter.reserve();
  std::vector<std::unique_ptr<ConcurrencyLimiter::Place>> places;
  for (int i = 0; i < 4; ++i) places.push_back(limiter.reserve());
  unused.reset();  // withdrawn from the line before its turn

  std::mutex lock;
  std::vector<int> order;
  std::vector<std::future<void>> workers;
  // Workers start in reverse order of their places.
  for (int i = 3; i >= 0; --i) {
    workers.push_back(std::async(std::launch::async, [&, i] {
      limiter.run(*places[i], [&, i] {
        std::lock_guard guard(lock);
        order.push_back(i);
      });
    }));
    std::this_thread::sleep_for(10ms);
  }
  holder.reset();  // an unused place holding the slot frees it
  for (auto& w : workers) w.wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
  // Everything was given back: the one slot is free again.
  auto again = limiter.reserve();
  std::atomic<bool> ran{false};
  auto done = std::async(std::launch::async, [&] { limiter.run(*again, [&] { ran = true; }); });
  ASSERT_EQ(done.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(ran);
}

TEST(ConcurrencyLimiterTest, AcquiredSlotsStartInArrivalOrderWithoutAWaitingThread) {
  ConcurrencyLimiter limiter(2);
  std::vector<int> started;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 5; ++i)
    limiter.acquire([&, i] {
      started.push_back(i);
      threads.push_back(std::this_thread::get_id());
    });
  EXPECT_EQ(started, (std::vector<int>{0, 1})) << "free slots start at once, on the caller's thread";
  // A caller blocked in run() keeps its place behind the three in line.
  auto blocked = std::async(std::launch::async, [&] { return limiter.run([] { return 5; }); });
  std::this_thread::sleep_for(30ms);
  std::thread([&] { limiter.release(); }).join();
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2}));
  EXPECT_NE(threads.back(), std::this_thread::get_id()) << "started by the releasing thread";
  limiter.release();
  limiter.release();
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(blocked.wait_for(30ms), std::future_status::timeout);
  limiter.release();
  EXPECT_EQ(blocked.get(), 5);
}
