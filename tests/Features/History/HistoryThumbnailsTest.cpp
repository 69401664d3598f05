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
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  int running = 0;
  int peak = 0;
  QStringList order;

  std::optional<QImage> generate(const QString& file, MediaKind, QSize size) {
    std::unique_lock held(lock);
    order << file;
    peak = std::max(peak, ++running);
    changed.wait(held, [&] { return open; });
    --running;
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

  const QStringList files{"/a/1.mp4", "/a/2.mov", "/a/bad.mp3", "/a/4.png", "/a/5.mkv", "/a/6.wav"};
  for (const QString& f : files) thumbnails.request(f);
  thumbnails.request("/a/1.mp4");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.runningNow() == 4; }));
  EXPECT_FALSE(thumbnails.isFinished("/a/1.mp4"));
  EXPECT_EQ(thumbnails.image("/a/1.mp4"), std::nullopt);

  gate.release();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.size() == files.size(); }));
  EXPECT_EQ(gate.peak, 4);
  EXPECT_EQ(gate.order.size(), files.size());
  // The first four start before the last two; within a batch the workers race.
  EXPECT_THAT(gate.order.mid(0, 4), ::testing::UnorderedElementsAre("/a/1.mp4", "/a/2.mov", "/a/bad.mp3", "/a/4.png"));
  EXPECT_THAT(gate.order.mid(4), ::testing::UnorderedElementsAre("/a/5.mkv", "/a/6.wav"));
  EXPECT_EQ(thumbnails.image("/a/1.mp4")->size(), QSize(128, 72));
  EXPECT_TRUE(thumbnails.isFinished("/a/bad.mp3"));
  EXPECT_EQ(thumbnails.image("/a/bad.mp3"), std::nullopt);

  thumbnails.request("/a/2.mov");
  TestSupport::waitUntil([] { return false; }, 50);
  EXPECT_EQ(gate.order.size(), files.size());
}

TEST(HistoryThumbnailsTest, AFileOfNoKnownKindFinishesAtOnceWithoutAPicture) {
  int calls = 0;
  HistoryThumbnails thumbnails([&](const QString&, MediaKind, QSize) {
    ++calls;
    return std::optional<QImage>();
  });
  thumbnails.request("/a/captions.srt");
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
  EXPECT_EQ(thumbnails.image(clip)->size(), QSize(256, 144));
}

}  // namespace
