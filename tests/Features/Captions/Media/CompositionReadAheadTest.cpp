/*
 * Checks the queue that CompositionReadAhead keeps filled ahead of its consumer: frame order,
 * seeks that discard what was queued, skipping to the frame due now, and how errors and stop
 * requests reach the caller. Source pictures carry their own number, which frameNumber reads back,
 * so a test can tell which source frame arrived whatever its output index. Frames are taken with
 * next or takeUntil, and tests that depend on the queue's depth first wait for it to fill.
 */
#include "Features/Captions/Media/CompositionReadAhead.h"

#include "Support/CompositionFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

using CompositionFixtures::frameNumber;

class CompositionReadAheadTest : public testing::Test {
protected:
  CaptionComposition numbered(const std::vector<std::pair<double, double>>& ranges) {
    // Encoded once per test and reused, since a test may build several compositions. It holds 60
    // frames, numbered 0 to 59.
    if (clip.isEmpty()) clip = CompositionFixtures::numberedClip(dir.path(), "numbered", 2.0, 30);
    return CaptionComposition::make(CompositionFixtures::media(clip, true, false, {64, 48}, 30), ranges);
  }
  // Waits until the reader has filled its queue of the given depth.
  static bool filled(const CompositionReadAhead& reader, std::size_t depth) {
    // Polls for about 5 s at least before giving up, so a stalled reader fails the test instead of
    // hanging it.
    for (int i = 0; i < 1000 && reader.queued() < depth; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return reader.queued() == depth;
  }
  QTemporaryDir dir;
  QString clip;
};

TEST_F(CompositionReadAheadTest, ReadsEveryFrameOfTheCompositionInOrder) {
  CompositionReadAhead reader(numbered({{0, 0.5}, {1.0, 2.0}}), {}, CompositionVideoReader::Output::image);
  CompositionFrame frame;
  int count = 0;
  while (reader.next(frame)) {
    SCOPED_TRACE(count);
    EXPECT_EQ(frame.index, count);
    // The first range gives 15 frames; output frame 15 then shows source frame 30, at 1.0 s.
    EXPECT_EQ(frameNumber(frame.image), count < 15 ? count : count + 15);
    ++count;
  }
  EXPECT_EQ(count, 45);
  EXPECT_TRUE(reader.finished());
}

TEST_F(CompositionReadAheadTest, NewestSeekWinsOverEverySeekBeforeIt) {
  struct Row {
    std::vector<double> seeks;  // output seconds, in the order asked
    int source;                 // the source frame shown first afterwards
  };
  // Source frame is output seconds * 30, plus 15 once past the seam at 0.5 s: 1.2 s is output
  // frame 36, source 51; 0.8 s is 24, source 39; 0.3 s stays 9.
  const Row rows[] = {
      {{1.2}, 51},
      {{0.1, 1.4, 0.3}, 9},
      {{1.0, 0.2, 0.4, 0.6, 0.8}, 39},
      {{0.0, 0.0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    CompositionReadAhead reader(numbered({{0, 0.5}, {1.0, 2.0}}), {}, CompositionVideoReader::Output::image);
    CompositionFrame frame;
    // Taking a frame first means the seeks hit a reader already at work, whose older frames must
    // not surface afterwards.
    ASSERT_TRUE(reader.next(frame));
    for (double t : row.seeks) reader.seek(LibAv::ticksFromSeconds(t));
    ASSERT_TRUE(reader.next(frame));
    EXPECT_EQ(frameNumber(frame.image), row.source);
    // The frame after it must follow on, which shows that no leftover of an earlier seek sits
    // behind the first one.
    ASSERT_TRUE(reader.next(frame));
    EXPECT_EQ(frameNumber(frame.image), row.source + 1);
  }
}

TEST_F(CompositionReadAheadTest, TakeUntilKeepsTheLastDueFrameAndCountsTheSkipped) {
  CompositionReadAhead reader(numbered({{0, 2.0}}), {}, CompositionVideoReader::Output::image, 8);
  CompositionFrame frame;
  // Frames 0..5 are due at 0.18 s: six are taken, five of them never shown.
  ASSERT_TRUE(filled(reader, 8));
  // Frame 5 is due at 0.167 s and frame 6 at 0.2 s. The full queue matters here, as a shorter one
  // could yield fewer than six.
  EXPECT_EQ(reader.takeUntil(LibAv::ticksFromSeconds(0.18), frame), 6);
  EXPECT_EQ(frameNumber(frame.image), 5);
  // With nothing newly due, the count is 0 and the caller's frame keeps its contents.
  EXPECT_EQ(reader.takeUntil(LibAv::ticksFromSeconds(0.18), frame), 0);
  EXPECT_EQ(frameNumber(frame.image), 5);
  reader.seek(LibAv::ticksFromSeconds(1.5));
  ASSERT_TRUE(filled(reader, 8));
  // Frame 45 falls exactly on 1.5 s, so a frame due at the given time counts as due.
  EXPECT_EQ(reader.takeUntil(LibAv::ticksFromSeconds(1.5), frame), 1);
  EXPECT_EQ(frameNumber(frame.image), 45);
}

TEST_F(CompositionReadAheadTest, UnreadableFileFailsAtOnce) {
  CaptionComposition composition = numbered({{0, 1.0}});
  // Changed after the composition is built, so the failure belongs to the reader's constructor and
  // not to make.
  composition.picture->path = dir.filePath("gone.mp4");
  EXPECT_THROW(CompositionReadAhead(composition, {}, CompositionVideoReader::Output::image), LibAv::ReadError);
}

TEST_F(CompositionReadAheadTest, StopTokenEndsAWaitingTaker) {
  std::stop_source stop;
  CompositionReadAhead reader(numbered({{0, 2.0}}), stop.get_token(), CompositionVideoReader::Output::yuv);
  CompositionFrame frame;
  ASSERT_TRUE(reader.next(frame));
  stop.request_stop();
  // The loop tolerates frames handed out before the exception. Were the stop ignored, it would end
  // normally after 60 frames and the test would fail.
  EXPECT_THROW(while (reader.next(frame)) {}, Cancelled);
}

}
