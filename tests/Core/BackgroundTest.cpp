/*
 * Checks that work started on a pool thread reports back on its receiver's thread, and that
 * nothing arrives once the task is cancelled or the receiver destroyed. A completion is queued for
 * the receiver's thread, here the test's own, so it can run only while the test waits in
 * waitUntil(). Flags written by workers are atomic; those written by completions are plain, as
 * they stay on one thread. Work that refers to a test's locals must end before the test returns.
 */
#include "Core/Background.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using TestSupport::waitUntil;

TEST(BackgroundTest, ResultArrivesOnReceiverThread) {
  QObject receiver;
  std::atomic<QThread*> workThread{nullptr};
  QThread* doneThread = nullptr;
  int value = 0;
  Background::run(
      &receiver,
      [&](std::stop_token) {
        workThread = QThread::currentThread();
        return 42;
      },
      [&](Background::Outcome<int> outcome) {
        doneThread = QThread::currentThread();
        value = outcome.get();
      });
  // Zero means still pending, which works because the job returns a value other than zero.
  ASSERT_TRUE(waitUntil([&] { return value != 0; }));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(doneThread, QThread::currentThread());
  EXPECT_NE(workThread.load(), QThread::currentThread());
}

TEST(BackgroundTest, ExceptionIsDeliveredAndRethrown) {
  QObject receiver;
  std::optional<std::string> message;
  Background::run(
      &receiver, [](std::stop_token) -> int { throw std::runtime_error("broken file"); },
      [&](Background::Outcome<int> outcome) {
        EXPECT_FALSE(outcome.ok());
        // The exception is held in the outcome and thrown again by get(), on this thread. If get()
        // did not throw, message would stay empty and the wait below would fail.
        try {
          outcome.get();
        } catch (const std::runtime_error& e) {
          message = e.what();
        }
      });
  ASSERT_TRUE(waitUntil([&] { return message.has_value(); }));
  EXPECT_EQ(*message, "broken file");
}

// Cancelling before, during and after the work ends: no completion in any case.
TEST(BackgroundTest, CancelledTaskDropsLateResult) {
  enum When { beforeWorkEnds, afterResultQueued };
  for (When when : {beforeWorkEnds, afterResultQueued}) {
    SCOPED_TRACE(int(when));
    QObject receiver;
    // release holds the job until the test has chosen the moment to cancel.
    std::atomic<bool> release{false}, finished{false}, sawStop{false};
    bool delivered = false;
    Background::Task task = Background::run(
        &receiver,
        [&](std::stop_token stop) {
          while (!release) QThread::msleep(1);
          // Stored before finished, so a test that has seen finished also sees the right value
          // here.
          sawStop = stop.stop_requested();
          finished = true;
        },
        [&](auto) { delivered = true; });
    if (when == beforeWorkEnds) {
      // The stop is requested while the job is still held, so the job is certain to find it once
      // released.
      task.cancel();
      release = true;
      while (!finished) QThread::msleep(1);
      EXPECT_TRUE(sawStop);
    } else {
      release = true;
      while (!finished) QThread::msleep(1);
      // Sleeping does not run the event loop, so the completion cannot be delivered before the
      // cancel that follows.
      QThread::msleep(20);  // the completion is now queued on this thread
      task.cancel();
    }
    // The condition is never true, so this spends the full 100 ms handling events and gives a late
    // completion its chance to show up.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(task.isCancelled());
  }
}

TEST(BackgroundTest, DestroyedReceiverGetsNothing) {
  std::atomic<bool> release{false}, finished{false};
  bool delivered = false;
  {
    QObject receiver;
    Background::run(
        &receiver,
        [&](std::stop_token) {
          while (!release) QThread::msleep(1);
          finished = true;
        },
        [&](auto) { delivered = true; });
  }
  // The receiver is gone by now, yet the job still has to finish: it uses release and finished by
  // reference.
  release = true;
  while (!finished) QThread::msleep(1);
  waitUntil([] { return false; }, 100);
  EXPECT_FALSE(delivered);
}

// Receivers destroyed at the moment their results are posted: nothing is
// delivered to a destroyed receiver and nothing touches it.
TEST(BackgroundTest, ReceiversDestroyedWhileResultsArriveAreLeftAlone) {
  std::atomic<int> finished{0};
  int delivered = 0;
  constexpr int rounds = 300;
  for (int i = 0; i < rounds; ++i) {
    auto* receiver = new QObject;
    Background::run(
        receiver, [&](std::stop_token) { ++finished; }, [&](auto) { ++delivered; });
    // Yielding in every third round varies whether the job or the deletion comes first.
    if (i % 3 == 0) QThread::yieldCurrentThread();
    // No events are handled between the start and this deletion, so no completion can have run,
    // and the count must be exactly zero.
    delete receiver;
  }
  ASSERT_TRUE(waitUntil([&] { return finished == rounds; }));
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(delivered, 0);
}

// Posts from a worker while the receiver is destroyed: those that arrive run on
// the receiver's thread; none reaches a receiver once it is gone.
TEST(BackgroundTest, MailboxPostsStopWhenTheReceiverGoes) {
  std::atomic<int> posted{0};
  int delivered = 0;
  constexpr int rounds = 200;
  for (int i = 0; i < rounds; ++i) {
    auto* receiver = new QObject;
    // Made while the receiver is alive and copied into the job, which may outlast this round.
    const Background::Mailbox mailbox(receiver);
    // Shared: the job may start after this round has ended.
    auto go = std::make_shared<std::atomic<bool>>(false);
    Background::pool().start([&, mailbox, go] {
      while (!*go) QThread::yieldCurrentThread();
      for (int k = 0; k < 20; ++k) mailbox.post([&] { ++delivered; });
      // Counts finished jobs, not calls: each job posts 20 times, 4000 over all rounds.
      ++posted;
    });
    *go = true;
    if (i % 2 == 0) QThread::yieldCurrentThread();
    delete receiver;
  }
  // Wait for every job before going on, as they refer to counters on this stack.
  ASSERT_TRUE(waitUntil([&] { return posted == rounds; }));
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(delivered, 0) << "posted calls are dropped with their receiver";

  // A living receiver does get its call, so the zero above is not the result of a mailbox that
  // delivers nothing.
  QObject alive;
  const Background::Mailbox mailbox(&alive);
  Background::pool().start([mailbox, &delivered] { mailbox.post([&delivered] { ++delivered; }); });
  EXPECT_TRUE(waitUntil([&] { return delivered == 1; }));
}
