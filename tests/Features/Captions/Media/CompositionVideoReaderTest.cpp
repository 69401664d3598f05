/*
 * Checks which source picture CompositionVideoReader delivers for each step of the output time
 * line, and in what shape. Generated clips carry a readable number in each picture, so cuts, seeks
 * and black stretches are verified by content as well as by index and ticks. Frames are pulled
 * with next until it returns false; seek, setInterrupt and setSkip change what the following next
 * does. Further tests cover rotation, cropping, files that end early and cancellation, partly for
 * image output and partly for the planar frames meant for encoding.
 */
#include "Features/Captions/Media/CompositionVideoReader.h"

#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using CompositionFixtures::frameNumber;

class CompositionVideoReaderTest : public testing::Test {
protected:
  // The fps argument changes just the encoded clip; the media is described as 30 frames a second
  // regardless, which lets a test read a slower source on a 30-per-second output grid.
  CaptionComposition numbered(const std::vector<std::pair<double, double>>& ranges, double seconds = 2.0,
                              std::optional<CompositionFraming> framing = std::nullopt, int fps = 30) {
    const QString clip = CompositionFixtures::numberedClip(dir.path(), "numbered", seconds, fps);
    return CaptionComposition::make(CompositionFixtures::media(clip, true, false, {64, 48}, 30), ranges, std::nullopt, framing);
  }
  std::vector<CompositionFrame> readAll(CompositionVideoReader& reader) {
    std::vector<CompositionFrame> frames;
    CompositionFrame frame;
    while (reader.next(frame)) frames.push_back(frame);
    return frames;
  }
  QTemporaryDir dir;
};

TEST_F(CompositionVideoReaderTest, CutInTheMiddleSkipsExactlyTheCutFrames) {
  CompositionVideoReader reader(numbered({{0, 0.5}, {1.0, 2.0}}));
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 45u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].index, std::int64_t(i));
    // Ticks run at 90000 a second, so one frame at 30 a second lasts 3000. They count output time
    // and do not jump at the cut.
    EXPECT_EQ(frames[i].ticks, std::int64_t(i) * 3000);
    EXPECT_TRUE(frames[i].picture);
    EXPECT_EQ(frames[i].image.size(), QSize(64, 48));
    EXPECT_EQ(frameNumber(frames[i].image), i < 15 ? int(i) : int(i) + 15);
  }
}

TEST_F(CompositionVideoReaderTest, TimeMapOfACutFileGivesTheSameFrames) {
  const QString clip = CompositionFixtures::numberedClip(dir.path(), "numbered", 2.0);
  // Here the range names what is removed, whereas the other tests list what is kept. Dropping 0.5
  // to 1.0 s of 2 s leaves the same 45 frames.
  const TimeMap map = TimeMap::cutting({{0.5, 1.0}}, 2.0, 1.0 / 30, 0.0);
  CompositionVideoReader reader(CaptionComposition::make(CompositionFixtures::media(clip, true, false, {64, 48}, 30), map));
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 45u);
  EXPECT_EQ(frameNumber(frames[14].image), 14);
  EXPECT_EQ(frameNumber(frames[15].image), 30);
}

TEST_F(CompositionVideoReaderTest, SeekShowsTheFrameOfTheMappedSourceTime) {
  CompositionVideoReader reader(numbered({{0, 0.5}, {1.0, 2.0}}));
  struct Row { double output; int index; int source; };
  // Back and forth, as the preview does: into the second segment, back into the first, then forward again.
  for (const Row& row : {Row{0.6, 18, 33}, Row{0.1, 3, 3}, Row{1.4, 42, 57}, Row{0.5, 15, 30}}) {
    SCOPED_TRACE(row.output);
    reader.seek(LibAv::ticksFromSeconds(row.output));
    CompositionFrame frame;
    ASSERT_TRUE(reader.next(frame));
    EXPECT_EQ(frame.index, row.index);
    EXPECT_EQ(frameNumber(frame.image), row.source);
  }
}

TEST_F(CompositionVideoReaderTest, ShortCutIsDecodedThroughWithoutSeeking) {
  CompositionVideoReader reader(numbered({{0, 0.5}, {0.6, 1.0}}, 1.0));
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 27u);
  // Source frames 15 to 17 are cut, so output frame 15 shows 18.
  EXPECT_EQ(frameNumber(frames[15].image), 18);
  // The single counted seek is the one at the start; the three cut frames cost no second one.
  EXPECT_EQ(reader.seekCount(), 1);
}

TEST_F(CompositionVideoReaderTest, LongCutSeeksToTheKeyFrameBeforeTheNextSegment) {
  // Ten source frames a second, key frames every 1.2 s, read at 30 output frames a second.
  CompositionVideoReader reader(numbered({{0, 0.2}, {4.5, 5.0}}, 6.0, std::nullopt, 10));
  const auto frames = readAll(reader);
  // 0.2 s and 0.5 s at 30 a second give 6 and 15 frames, although the source has just 2 and 5
  // pictures there.
  ASSERT_EQ(frames.size(), 21u);
  // Output frame 5 is at 0.167 s, where source picture 1 (0.1 to 0.2 s) is still showing. Likewise
  // frame 20 maps to 4.967 s, picture 49.
  EXPECT_EQ(frameNumber(frames[5].image), 1);
  EXPECT_EQ(frameNumber(frames[6].image), 45);
  EXPECT_EQ(frameNumber(frames[20].image), 49);
  // One seek at the start and one over the gap, where the nearest key frame before 4.5 s is at 3.6
  // s.
  EXPECT_EQ(reader.seekCount(), 2);
}

TEST_F(CompositionVideoReaderTest, SegmentPastTheTrackEndGivesBlackFrames) {
  CompositionVideoReader reader(numbered({{1.5, 3.0}}, 2.0));
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 45u);
  EXPECT_TRUE(frames[14].picture);
  EXPECT_EQ(frameNumber(frames[14].image), 59);
  // The track ends at output 0.5 s, frame 15. That boundary frame is left unchecked, and the
  // frames after it must be black.
  for (std::size_t i = 16; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(frames[i].picture);
    // Black past the track's own end is expected, so it is not reported as missing.
    EXPECT_FALSE(frames[i].missing);
    EXPECT_EQ(frames[i].image.pixel(32, 24), qRgb(0, 0, 0));
  }
}

TEST_F(CompositionVideoReaderTest, TrackThatStartsLateLeavesTheBeginningBlack) {
  // Sound from 0 s, picture from 0.5 s.
  const QString clip = dir.filePath("late.mp4");
  // The offset applies to the input that follows it, the picture, and passthrough keeps the
  // frames' timestamps as they are, so the late start survives into the file.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-itsoffset",
                                     "0.5", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1.5", "-map", "0:a",
                                     "-map", "1:v", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                     "-c:a", "aac", "-fps_mode", "passthrough", clip}));
  const CaptionComposition c =
      CaptionComposition::make(CompositionFixtures::media(clip, true, true, {64, 48}, 30), {{0.2, 1.2}});
  ASSERT_TRUE(c.picture);
  // 0.5 s is 45000 ticks; the tolerance of 1500 is half a frame.
  EXPECT_NEAR(double(c.picture->start), 45000.0, 1500.0);
  CompositionVideoReader reader(c);
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 30u);
  // Output 0.3 s (frame 9) is source 0.5 s, where the picture begins.
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.index);
    EXPECT_EQ(frame.picture, frame.index >= 9);
  }
}

TEST_F(CompositionVideoReaderTest, FramingCropsAndScalesToTheRenderSize) {
  // The right half of the picture, doubled.
  CompositionVideoReader reader(numbered({{0, 0.2}}, 0.5, CompositionFraming{{32, 0, 32, 48}, {64, 96}}));
  const auto frames = readAll(reader);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0].image.size(), QSize(64, 96));
  // The number must still be readable from the right half after cropping and scaling.
  EXPECT_EQ(frameNumber(frames[5].image), 5);
}

// The parameter is the rotation in degrees written into the clip.
class CompositionRotationTest : public testing::TestWithParam<int> {};

TEST_P(CompositionRotationTest, PictureStandsAsTheFfmpegProgramShowsIt) {
  const int rotation = GetParam();
  QTemporaryDir dir;
  // White on the stored picture's left half; the display matrix moves that half.
  const QString clip = CompositionFixtures::halvesClip(dir.path(), "halves", rotation);
  const QString shown = dir.filePath("shown.pgm");
  // The ffmpeg program applies the display matrix by itself when decoding, so its output serves as
  // the reference and no direction of turning is hard-coded here.
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", clip, "-frames:v", "1", shown}));
  const QImage expected(shown);
  ASSERT_FALSE(expected.isNull());

  // The size is taken from the upright reference, because a turn by 90 or 270 degrees swaps width
  // and height.
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(clip, true, false, QSizeF(expected.size()), 30), {{0, 0.5}});
  CompositionVideoReader reader(c);
  CompositionFrame frame;
  ASSERT_TRUE(reader.next(frame));
  ASSERT_EQ(frame.image.size(), expected.size());
  const int w = expected.width(), h = expected.height();
  // Left, right, top and bottom are all compared since the white half ends up on a different side
  // for each turn; left and right alone could not tell 90 from 270 degrees.
  for (const QRect& half : {QRect(0, 0, w / 2, h), QRect(w / 2, 0, w / 2, h), QRect(0, 0, w, h / 2), QRect(0, h / 2, w, h / 2)}) {
    SCOPED_TRACE(testing::Message() << half.x() << "," << half.y());
    // Two pixels are trimmed from each edge so that blur where white meets black does not sway the
    // mean.
    EXPECT_NEAR(CompositionFixtures::meanGrey(frame.image, half.adjusted(2, 2, -2, -2)),
                CompositionFixtures::meanGrey(expected, half.adjusted(2, 2, -2, -2)), 12);
  }

  // The frames for encoding are turned the same way.
  CompositionVideoReader planar(c, {}, CompositionVideoReader::Output::yuv);
  ASSERT_TRUE(planar.next(frame));
  ASSERT_EQ(QSize(frame.yuv->width, frame.yuv->height), expected.size());
  // Wraps the luma plane without copying, with linesize as the row stride because rows may be
  // padded. It is valid just while frame holds this picture, so it must be used before frame is
  // filled again below.
  const QImage luma(frame.yuv->data[0], w, h, frame.yuv->linesize[0], QImage::Format_Grayscale8);
  for (const QRect& half : {QRect(0, 0, w / 2, h), QRect(w / 2, 0, w / 2, h), QRect(0, 0, w, h / 2), QRect(0, h / 2, w, h / 2)}) {
    SCOPED_TRACE(testing::Message() << "planar " << half.x() << "," << half.y());
    // Limited-range luma 16..235 against full-range grey 0..255.
    EXPECT_NEAR((CompositionFixtures::meanGrey(luma, half.adjusted(2, 2, -2, -2)) - 16) * 255 / 219,
                CompositionFixtures::meanGrey(expected, half.adjusted(2, 2, -2, -2)), 12);
  }

  // Framing refers to the upright picture: its top-left quarter, shown at twice the size.
  const QRect quarter(0, 0, w / 2, h / 2);
  CompositionVideoReader framed(
      CaptionComposition::make(CompositionFixtures::media(clip, true, false, QSizeF(expected.size()), 30), {{0, 0.5}}, std::nullopt,
                               CompositionFraming{QRectF(quarter), QSize(w, h)}));
  ASSERT_TRUE(framed.next(frame));
  ASSERT_EQ(frame.image.size(), expected.size());
  // A quarter lies wholly within one half of the picture, so it has a single brightness; cropping
  // before turning would pick a different area for some angles.
  EXPECT_NEAR(CompositionFixtures::meanGrey(frame.image, QRect(4, 4, w - 8, h - 8)),
              CompositionFixtures::meanGrey(expected, quarter.adjusted(2, 2, -2, -2)), 12);
}

INSTANTIATE_TEST_SUITE_P(Turns, CompositionRotationTest, testing::Values(0, 90, 180, 270));

TEST_F(CompositionVideoReaderTest, StopRequestCancelsTheNextRead) {
  std::stop_source stop;
  // The kept second holds 30 frames, so after one of them the next call has to report the
  // cancellation and not the end.
  CompositionVideoReader reader(numbered({{0, 1}}, 1.0), stop.get_token());
  CompositionFrame frame;
  ASSERT_TRUE(reader.next(frame));
  stop.request_stop();
  EXPECT_THROW(reader.next(frame), Cancelled);
}

TEST_F(CompositionVideoReaderTest, ReadInterruptedRightAfterASeekStillGoesBackForAnEarlierTime) {
  CompositionVideoReader reader(numbered({{0, 2.0}}));
  bool interrupted = false;
  // Captured by reference, so flipping the variable takes effect on the following next. Unlike a
  // stop token, this can be withdrawn and the reader used again.
  reader.setInterrupt([&] { return interrupted; });
  CompositionFrame frame;
  ASSERT_TRUE(reader.next(frame));
  reader.seek(LibAv::ticksFromSeconds(1.8));
  interrupted = true;
  // The decoder may already have moved towards 1.8 s although the last frame delivered is frame 0.
  // A reader judging by that frame alone would take 0.3 s for a step forward and never reach frame
  // 9.
  EXPECT_THROW(reader.next(frame), Cancelled);
  interrupted = false;
  reader.seek(LibAv::ticksFromSeconds(0.3));
  ASSERT_TRUE(reader.next(frame));
  EXPECT_EQ(frameNumber(frame.image), 9);
}

TEST_F(CompositionVideoReaderTest, SkippedFramesAreDecodedButNotConverted) {
  CompositionVideoReader reader(numbered({{0, 1.0}}));
  // The predicate gets output ticks. Frame 15 is exactly at 0.5 s and, with the strict comparison,
  // is the first one converted.
  reader.setSkip([](std::int64_t ticks) { return ticks < LibAv::ticksFromSeconds(0.5); });
  const auto frames = readAll(reader);
  // Skipped frames are still delivered and counted, with the flag set and a null image, so indexes
  // stay aligned with output time.
  ASSERT_EQ(frames.size(), 30u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].skipped, i < 15);
    EXPECT_EQ(frames[i].image.isNull(), i < 15);
    if (i >= 15) {
      EXPECT_EQ(frameNumber(frames[i].image), int(i));
    }
  }
}

TEST_F(CompositionVideoReaderTest, TruncatedFileReadsWhatIsThereThenBlack) {
  const QString clip = CompositionFixtures::numberedClip(dir.path(), "whole", 2.0);
  // The index first, so that cutting the file loses pictures, not the index.
  const QString faststart = dir.filePath("front.mp4");
  ASSERT_TRUE(MediaFixtures::ffmpeg({"-i", clip, "-c", "copy", "-movflags", "+faststart", faststart}));
  QFile front(faststart);
  ASSERT_TRUE(front.open(QIODevice::ReadWrite));
  // Dropping the last third of the bytes removes pictures from the later part of the clip, while
  // the index at the front still describes 60.
  ASSERT_TRUE(front.resize(front.size() * 2 / 3));
  front.close();
  CompositionVideoReader reader(CaptionComposition::make(CompositionFixtures::media(faststart, true, false, {64, 48}, 30), {{0, 2}}));
  const auto frames = readAll(reader);
  // The length follows the composition's range, not the number of pictures that could be decoded.
  ASSERT_EQ(frames.size(), 60u);
  EXPECT_TRUE(frames[0].picture);
  EXPECT_FALSE(frames[0].missing);
  EXPECT_FALSE(frames.back().picture);
  // The track claims two seconds: black frames before its end are pictures that went missing.
  EXPECT_FALSE(frames[50].picture);
  EXPECT_TRUE(frames[50].missing);
}

}
