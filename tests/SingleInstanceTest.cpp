/*
 * Lets two instances in one process compete for the claim: the first to claim gets true, and a
 * later one gets false while its files arrive at the first as a signal.
 */
#include "SingleInstance.h"

#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <future>

TEST(SingleInstanceTest, SecondCopyHandsItsFilesToTheFirst) {
  Sandbox sandbox;
  SingleInstance first;
  ASSERT_TRUE(first.claim({}));
  std::optional<QStringList> received;
  QObject::connect(&first, &SingleInstance::filesArrived, [&](const QStringList& files) { received = files; });

  // Both names end up with a space in them, so a hand-over that split its list at spaces would not
  // compare equal.
  const QStringList files{sandbox.file("a clip.mp4"), sandbox.file("voice\nnote.wav").replace('\n', ' ')};
  // The second copy blocks while it hands over, so it runs on its own thread.
  auto second = std::async(std::launch::async, [&] {
    SingleInstance other;
    return other.claim(files);
  });
  // Comes before second.get(), which would block the thread the first instance lives on.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return received.has_value(); }));
  EXPECT_FALSE(second.get());
  EXPECT_EQ(*received, files);
}

TEST(SingleInstanceTest, LockOfAFinishedCopyIsTakenOver) {
  Sandbox sandbox;
  {
    // Destroyed at the closing brace, before the next instance makes its claim.
    SingleInstance earlier;
    ASSERT_TRUE(earlier.claim({}));
  }
  SingleInstance next;
  EXPECT_TRUE(next.claim({}));
}
