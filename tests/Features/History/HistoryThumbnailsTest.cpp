/*
 * Checks the queueing and caching around thumbnail making: four jobs at a time, one job per file,
 * withdrawal while waiting, a retry after failure and a limit of 400 kept pictures. Most tests
 * pass in their own generator function, so no media is decoded. Gate blocks its callers until
 * released, which lets a test look at the queue while jobs are still running. After the release,
 * the finished signal and polling tell when the results are in. The last test uses the default
 * generator on a real clip.
 */
#include "Features/History/HistoryThumbnails.h"

#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <condition_variable>
#include <mutex>

#include <gmock/gmock.h>

namespace {

// A generator that holds every call until released, counting how many run at once.
struct Gate {
  // Guards the fields below while calls are running. The tests read peak and order directly once
  // the expected number of finished signals has arrived.
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int running = 0;
  int peak = 0;
  QStringList order;

  std::optional<QImage> generate(const QString& file, MediaKind, QSize size) {
    // Has to be a unique_lock: the wait below gives the mutex up, so further callers can enter and
    // be counted while this one is blocked.
    std::unique_lock held(lock);
    order << file;
    peak = std::max(peak, ++running);
    // Since open stays true after release, a call that starts later passes straight through, as
    // the fifth and sixth files do.
    changed.wait(held, [&] { return open; });
    --running;
    // The failure comes after the wait, so a file with "bad" in its name takes up one of the
    // running places like the others.
    if (file.contains(QStringLiteral("bad"))) return std::nullopt;
    return QImage(size, QImage::Format_RGB32);
  }
  int runningNow() {
    std::lock_guard held(lock);
    return running;
  }
  void release() {
    std::lock_guard held(lock);
    open = true;
    changed.notify_all();
  }
};

TEST(HistoryThumbnailsTest, MakesFourAtOnceInRequestOrderAndEachFileOnce) {
  Gate gate;
  HistoryThumbnails thumbnails([&](const QString& f, MediaKind k, QSize s) { return gate.generate(f, k, s); });
  QStringList finished;
  QObject::connect(&thumbnails, &HistoryThumbnails::finished, [&](const QString& f) { finished << f; });

  // Two files more than can run at once, with the failing one among the first four.
  const QStringList files{"/a/1.mp4", "/a/2.mov", "/a/bad.mp3", "/a/4.png", "/a/5.mkv", "/a/6.wav"};
  for (const QString& f : files) thumbnails.request(f);
  // Asks again for a file whose picture is not made yet; it must not add a seventh call to order.
  thumbnails.request("/a/1.mp4");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.runningNow() == 4; }));
  EXPECT_FALSE(thumbnails.isFinished("/a/1.mp4"));
  EXPECT_EQ(thumbnails.image("/a/1.mp4"), std::nullopt);

  gate.release();
  // A failed file is announced too, so six files give six signals, the bad one included.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.size() == files.size(); }));
  EXPECT_EQ(gate.peak, 4);
  EXPECT_EQ(gate.order.size(), files.size());
  // The first four start before the last two; within a batch the workers race.
  EXPECT_THAT(gate.order.mid(0, 4), ::testing::UnorderedElementsAre("/a/1.mp4", "/a/2.mov", "/a/bad.mp3", "/a/4.png"));
  EXPECT_THAT(gate.order.mid(4), ::testing::UnorderedElementsAre("/a/5.mkv", "/a/6.wav"));
  // The generator here returns an image of exactly the size it is given, so this is the size
  // HistoryThumbnails asks for.
  EXPECT_EQ(thumbnails.image("/a/1.mp4")->size(), QSize(128, 72));
  // A failed picture is not remembered.
  EXPECT_FALSE(thumbnails.isFinished("/a/bad.mp3"));
  EXPECT_EQ(thumbnails.image("/a/bad.mp3"), std::nullopt);

  thumbnails.request("/a/2.mov");
  // The condition is never true, so this waits out its full time and gives an unwanted second job
  // the chance to show up in order.
  TestSupport::waitUntil([] { return false; }, 50);
  EXPECT_EQ(gate.order.size(), files.size());
}

TEST(HistoryThumbnailsTest, AWaitingRequestCanBeWithdrawnAndAFailedOneIsTriedAgain) {
  Gate gate;
  HistoryThumbnails thumbnails([&](const QString& f, MediaKind k, QSize s) { return gate.generate(f, k, s); });
  int finished = 0;
  QObject::connect(&thumbnails, &HistoryThumbnails::finished, [&] { ++finished; });
  for (const char* f : {"/a/1.mp4", "/a/2.mp4", "/a/3.mp4", "/a/bad.mp4", "/a/5.mp4", "/a/6.mp4"}) thumbnails.request(f);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.runningNow() == 4; }));
  // Six requests less the four running leave two in the queue.
  EXPECT_EQ(thumbnails.waitingCount(), 2);
  thumbnails.cancel("/a/5.mp4");
  thumbnails.cancel("/a/1.mp4");  // already running: it finishes
  EXPECT_EQ(thumbnails.waitingCount(), 1);
  gate.release();
  // Six requests less the withdrawn one make five signals, again counting the failed file.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 5; }));
  EXPECT_FALSE(gate.order.contains("/a/5.mp4"));
  EXPECT_TRUE(thumbnails.image("/a/1.mp4"));

  thumbnails.request("/a/bad.mp4");
  thumbnails.request("/a/5.mp4");
  // Two more signals on top of the five: the failed file runs a second time, and a withdrawn file
  // can be requested anew.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 7; }));
  EXPECT_EQ(gate.order.count("/a/bad.mp4"), 2);
  EXPECT_TRUE(thumbnails.image("/a/5.mp4"));
}

TEST(HistoryThumbnailsTest, KeepsOnlyTheLast400Pictures) {
  HistoryThumbnails thumbnails([](const QString&, MediaKind, QSize s) { return std::optional(QImage(s, QImage::Format_RGB32)); });
  int finished = 0;
  QObject::connect(&thumbnails, &HistoryThumbnails::finished, [&] { ++finished; });
  for (int i = 0; i < 410; ++i) thumbnails.request(QString("/a/%1.mp4").arg(i));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 410; }, 20000));
  EXPECT_EQ(thumbnails.keptCount(), 400);
  int pictures = 0;
  // Adds 1 for a file that still has its picture and 0 for one that was dropped, so ten of the 410
  // must come back empty.
  for (int i = 0; i < 410; ++i) pictures += thumbnails.image(QString("/a/%1.mp4").arg(i)).has_value();
  EXPECT_EQ(pictures, 400);
}

TEST(HistoryThumbnailsTest, AFileOfNoKnownKindFinishesAtOnceWithoutAPicture) {
  int calls = 0;
  HistoryThumbnails thumbnails([&](const QString&, MediaKind, QSize) {
    ++calls;
    return std::optional<QImage>();
  });
  thumbnails.request("/a/captions.srt");
  // Checked without any wait, so the request itself has to settle the file before it returns.
  EXPECT_TRUE(thumbnails.isFinished("/a/captions.srt"));
  EXPECT_EQ(thumbnails.image("/a/captions.srt"), std::nullopt);
  EXPECT_EQ(calls, 0);
}

TEST(HistoryThumbnailsTest, RealThumbnailsOfAnExportedVideo) {
  Sandbox sandbox;
  const QString clip = MediaFixtures::video(sandbox.home(), "Interview (captions)");
  HistoryThumbnails thumbnails;
  thumbnails.request(clip);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return thumbnails.isFinished(clip); }));
  ASSERT_TRUE(thumbnails.image(clip).has_value());
  // Twice 128 x 72 in each direction, as the default generator works at double the point size.
  EXPECT_EQ(thumbnails.image(clip)->size(), QSize(256, 144));
}

}  // namespace
