/*
 * Checks how kept time ranges, given in seconds, become one continuous output timeline counted in
 * ticks of 1/90000 s. The tests reach a composition by two routes. In the first, place lays the
 * ranges out over tracks handed to it, and frame then adds the render size, rotation and crop to
 * that same object. In the second, make starts from a real clip written to a temporary folder and
 * fills in tracks, timeline and picture together. Fades depend on there being both a seam and a
 * sound track, so tests about the picture or frame timing pass no sound.
 */
#include "Features/Captions/Media/CaptionComposition.h"

#include "Features/Captions/Media/LibAv.h"
#include "Support/MediaFixtures.h"

#include "Support/CompositionFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using Ranges = std::vector<std::pair<double, double>>;
// No clip is created for this relative path: the tests that call place work on numbers alone. The
// end is left unset, so nothing here limits the ranges to a track length.
const CompositionTrack wholeTrack{"clip.mp4", 0, std::nullopt};

// Each segment holds its source start and end, then its output start. The range 4.0 to 5.0 s
// becomes 360000 to 450000 and starts at 135000, because the 1.5 s before it take 1.5 * 90000
// ticks. Seams are the output starts of all segments but the first.
TEST(CaptionCompositionTest, SegmentsPlayBackToBackWithOneSeamBetweenEachPair) {
  const CaptionComposition c = CaptionComposition::place({{1.0, 2.5}, {4.0, 5.0}, {6.0, 6.5}}, wholeTrack, wholeTrack, 30);
  ASSERT_EQ(c.segments.size(), 3u);
  EXPECT_EQ(c.segments[0], (CompositionSegment{90000, 225000, 0}));
  EXPECT_EQ(c.segments[1], (CompositionSegment{360000, 450000, 135000}));
  EXPECT_EQ(c.segments[2], (CompositionSegment{540000, 585000, 225000}));
  EXPECT_EQ(c.seams, (std::vector<std::int64_t>{135000, 225000}));
  EXPECT_EQ(c.duration, 270000);
  // A ramp is start, length, gain from and gain to. Each seam gets a pair of 1080 ticks, which is
  // 12 ms: one ends on the seam (135000 - 1080 = 133920) and the other begins on it. The outer
  // ends of the output get no ramp.
  EXPECT_EQ(c.ramps, (std::vector<VolumeRamp>{{133920, 1080, 1, 0}, {135000, 1080, 0, 1},
                                              {223920, 1080, 1, 0}, {225000, 1080, 0, 1}}));
}

// Without ramps the gain has to fall back to 1 everywhere, including at 1.499 s, just before the
// end of the 1.5 s output.
TEST(CaptionCompositionTest, OneSegmentHasNoSeamAndNoFades) {
  const CaptionComposition c = CaptionComposition::place({{0.5, 2.0}}, wholeTrack, wholeTrack, 30);
  EXPECT_TRUE(c.seams.empty());
  EXPECT_FALSE(c.hasAudioMix());
  EXPECT_DOUBLE_EQ(c.gainAt(0.0), 1.0);
  EXPECT_DOUBLE_EQ(c.gainAt(1.499), 1.0);
}

// The seam is still recorded, since it also matters for the picture; only the ramps depend on the
// sound track.
TEST(CaptionCompositionTest, NoSoundTrackMeansNoFades) {
  const CaptionComposition c = CaptionComposition::place({{0, 1}, {2, 3}}, wholeTrack, std::nullopt, 30);
  EXPECT_EQ(c.seams.size(), 1u);
  EXPECT_FALSE(c.hasAudioMix());
}

// The first segment lasts 5 ms, or 450 ticks, which is less than a 1080-tick fade. The ramp is cut
// to start at 0 instead of at a negative time, and still goes the whole way from 1 to 0.
TEST(CaptionCompositionTest, FadeBeforeAnEarlySeamStartsAtZero) {
  const CaptionComposition c = CaptionComposition::place({{0, 0.005}, {1, 2}}, wholeTrack, wholeTrack, 30);
  ASSERT_EQ(c.ramps.size(), 2u);
  EXPECT_EQ(c.ramps[0], (VolumeRamp{0, 450, 1, 0}));
  EXPECT_DOUBLE_EQ(c.gainAt(0.0), 1.0);
}

TEST(CaptionCompositionTest, GainFadesToSilenceAtTheSeamAndIsWholeBeyondTwelveMilliseconds) {
  const CaptionComposition c = CaptionComposition::place({{0, 1}, {2, 3}}, wholeTrack, wholeTrack, 30);
  struct Row { double t; double gain; };
  // The seam is at 1.0 s and the gain is linear on both sides: 0.994 is 6 ms before it, so 6/12 =
  // 0.5, and 1.003 is 3 ms after it, so 3/12 = 0.25. At 0.988 and 1.012 the ramps just touch full
  // gain.
  for (const Row& row : {Row{0.5, 1.0}, Row{0.988, 1.0}, Row{0.994, 0.5}, Row{1.0, 0.0}, Row{1.003, 0.25},
                         Row{1.012, 1.0}, Row{1.5, 1.0}}) {
    SCOPED_TRACE(row.t);
    EXPECT_NEAR(c.gainAt(row.t), row.gain, 1e-9);
  }
}

TEST(CaptionCompositionTest, SegmentShorterThanBothFadesTakesTheSmallerGain) {
  // The middle segment lasts 10 ms: the fade in after the first seam meets the fade out before the second.
  const CaptionComposition c = CaptionComposition::place({{0, 1}, {2, 2.010}, {3, 4}}, wholeTrack, wholeTrack, 30);
  const double first = 1.0, second = 1.010;
  for (double t : {1.002, 1.005, 1.008}) {
    SCOPED_TRACE(t);
    // Both lines are worked out from the seams alone. At 1.002 s up is 2/12 and down is 8/12, so
    // the sound stays at 2/12; at 1.005 s they meet at 5/12, the loudest this segment gets.
    const double up = (t - first) / 0.012, down = (second - t) / 0.012;
    EXPECT_NEAR(c.gainAt(t), std::min(up, down), 1e-9);
  }
}

TEST(CaptionCompositionTest, FrameDurationIsAThousandOverTheRateInThousandths) {
  struct Row { double fps; int den; };
  // The rate times 1000 is rounded to a whole number, so 59.9405 gives 59940.5 and then 59941.
  // Keeping the duration as a fraction avoids the drift that a rounded frame length would add up
  // over a long output.
  for (const Row& row : {Row{30, 30000}, Row{29.97, 29970}, Row{23.976, 23976}, Row{59.9405, 59941}}) {
    SCOPED_TRACE(row.fps);
    const CaptionComposition c = CaptionComposition::place({{0, 1}}, wholeTrack, std::nullopt, row.fps);
    EXPECT_EQ(c.frameDuration.num, 1000);
    EXPECT_EQ(c.frameDuration.den, row.den);
  }
}

TEST(CaptionCompositionTest, FramesCoverTheWholeOutputAndAreFoundByTime) {
  const CaptionComposition c = CaptionComposition::place({{0, 1}, {2, 2.51}}, wholeTrack, std::nullopt, 29.97);
  // 1.51 s at 1000/29970 s per frame: 45.25 frames, so 46 start before the end.
  EXPECT_EQ(c.frameCount(), 46);
  // A frame's start is rounded to whole ticks from its exact time: frame 1 is at 3003.003 and
  // frame 30 at 90090.09. Adding up rounded frame lengths would lose such fractions.
  EXPECT_EQ(c.frameTicks(1), 3003);
  EXPECT_EQ(c.frameTicks(30), 90090);
  // The lookup has to agree with the rounded start. Tick 90090 finds frame 30 although its exact
  // time is slightly later, and one tick more moves on to frame 31.
  EXPECT_EQ(c.frameAtOrAfter(90090), 30);
  EXPECT_EQ(c.frameAtOrAfter(90091), 31);
  // Segments include their start and exclude their end, so a tick on a seam belongs to the later
  // segment. The duration itself is past the last segment and gives -1.
  EXPECT_EQ(c.segmentAt(0), 0);
  EXPECT_EQ(c.segmentAt(89999), 0);
  EXPECT_EQ(c.segmentAt(90000), 1);
  EXPECT_EQ(c.segmentAt(c.duration), -1);
}

// One case for frame: decoded is the size before rotation, media the size as shown, and framing an
// optional crop with its own output size. The last two fields are the expected result.
struct RenderRow {
  const char* name;
  QSize decoded;
  int rotation;
  QSizeF media;
  std::optional<CompositionFraming> framing;
  QSizeF render;
  QRectF crop;
};

class CompositionRenderSizeTest : public testing::TestWithParam<RenderRow> {};

TEST_P(CompositionRenderSizeTest, RenderSizeAndCropFollowRotationAndFraming) {
  const RenderRow& row = GetParam();
  CaptionComposition c = CaptionComposition::place({{0, 1}}, wholeTrack, std::nullopt, 30);
  CaptionComposition::frame(c, row.decoded, row.rotation, row.media, row.framing);
  EXPECT_EQ(c.renderSize, row.render);
  // Stops here if there is no transform, because the lines below dereference it.
  ASSERT_TRUE(c.transform);
  EXPECT_EQ(c.transform->rotation, row.rotation);
  EXPECT_EQ(c.transform->crop, row.crop);
}

// Output sides are rounded down to even numbers but never below 2. Without framing, or with a crop
// within half a pixel of the whole picture, the crop is that rounded size at the origin. A real
// crop keeps its fractions: a 9:16 cut of 1920 by 1080 is 1080 * 9 / 16 = 607.5 wide and starts at
// (1920 - 607.5) / 2 = 656.25.
INSTANTIATE_TEST_SUITE_P(
    Rows, CompositionRenderSizeTest,
    testing::Values(
        RenderRow{"OddSidesRoundDownToEven", {1081, 1921}, 0, {1081, 1921}, std::nullopt, {1080, 1920}, {0, 0, 1080, 1920}},
        RenderRow{"OnePixelBecomesTwo", {1, 1}, 0, {1, 1}, std::nullopt, {2, 2}, {0, 0, 2, 2}},
        RenderRow{"QuarterTurnStandsUpright", {1920, 1080}, 90, {1080, 1920}, std::nullopt, {1080, 1920}, {0, 0, 1080, 1920}},
        RenderRow{"HalfTurnKeepsTheSize", {1920, 1080}, 180, {1920, 1080}, std::nullopt, {1920, 1080}, {0, 0, 1920, 1080}},
        RenderRow{"CoveringCropIsNoFraming", {1081, 1921}, 0, {1081, 1921},
                  CompositionFraming{{0, 0, 1081, 1921}, {1080, 1920}}, {1080, 1920}, {0, 0, 1080, 1920}},
        RenderRow{"CropWithinHalfAPixelCovers", {1920, 1080}, 0, {1920, 1080},
                  CompositionFraming{{0.4, 0, 1919.6, 1080}, {1920, 1080}}, {1920, 1080}, {0, 0, 1920, 1080}},
        RenderRow{"VerticalOfLandscape", {1920, 1080}, 0, {1920, 1080},
                  CompositionFraming{{656.25, 0, 607.5, 1080}, {1080, 1920}}, {1080, 1920}, {656.25, 0, 607.5, 1080}},
        RenderRow{"VerticalOfUltraHd", {3840, 2160}, 0, {3840, 2160},
                  CompositionFraming{{1312.5, 0, 1215, 2160}, {1214, 2160}}, {1214, 2160}, {1312.5, 0, 1215, 2160}}),
    [](const testing::TestParamInfo<RenderRow>& info) { return std::string(info.param.name); });

class CompositionMakeTest : public testing::Test {
protected:
  // Each test gets a new folder, which is deleted with its clips when the fixture is destroyed.
  QTemporaryDir dir;
};

TEST_F(CompositionMakeTest, ReadsTracksOfTheFile) {
  MediaFixtures::Video options;
  options.seconds = 1.0;
  const QString clip = MediaFixtures::video(dir.path(), "clip", options);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(clip, true, true, {320, 180}, 30), {{0, 0.4}, {0.6, 1.0}});
  ASSERT_TRUE(c.picture);
  ASSERT_TRUE(c.sound);
  EXPECT_EQ(c.picture->path, clip);
  ASSERT_TRUE(c.picture->end);
  // The track should end near 1 s. The tolerance of 3000 ticks is one frame at 30 frames per
  // second.
  EXPECT_NEAR(double(*c.picture->end), 90000.0, 3000.0);
  EXPECT_EQ(c.renderSize, QSizeF(320, 180));
  // The first range is 0.4 s long, so the only seam is at 0.4 * 90000 = 36000. Its two ramps show
  // that make passed the sound track on to the timeline.
  EXPECT_EQ(c.seams, (std::vector<std::int64_t>{36000}));
  EXPECT_EQ(c.ramps.size(), 2u);
}

TEST_F(CompositionMakeTest, MediaWithoutPictureHasNoTransformAndKeepsTheMediaSize) {
  const QString tone = MediaFixtures::sound(dir.path(), "tone", 1.0);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(tone, false, true, {0, 0}, 30), {{0, 1}});
  EXPECT_FALSE(c.picture);
  EXPECT_FALSE(c.transform);
  EXPECT_TRUE(c.sound);
  EXPECT_EQ(c.renderSize, QSizeF(0, 0));
}

// The flag in the media description decides: a separate sound file takes the place of existing
// sound but does not add sound to a silent clip.
TEST_F(CompositionMakeTest, SeparateSoundIsIgnoredWhenTheMediaHasNone) {
  MediaFixtures::Video options;
  options.seconds = 1.0;
  options.sound = false;
  const QString clip = MediaFixtures::video(dir.path(), "silent", options);
  const QString tone = MediaFixtures::sound(dir.path(), "tone", 1.0);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(clip, true, false, {320, 180}, 30), {{0, 1}}, tone);
  EXPECT_FALSE(c.sound);
  EXPECT_FALSE(c.hasAudioMix());
}

TEST_F(CompositionMakeTest, SeparateSoundReplacesTheMediaSound) {
  MediaFixtures::Video options;
  options.seconds = 1.0;
  const QString clip = MediaFixtures::video(dir.path(), "clip", options);
  const QString tone = MediaFixtures::sound(dir.path(), "clean", 0.5);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(clip, true, true, {320, 180}, 30), {{0, 1}}, tone);
  ASSERT_TRUE(c.sound);
  EXPECT_EQ(c.sound->path, tone);
}

TEST_F(CompositionMakeTest, QuarterTurnedSourceRendersUpright) {
  MediaFixtures::Video options;
  options.seconds = 0.5;
  options.rotation = 90;
  options.sound = false;
  const QString clip = MediaFixtures::video(dir.path(), "turned", options);
  const CaptionComposition c = CaptionComposition::make(CompositionFixtures::media(clip, true, false, {180, 320}, 30), {{0, 0.5}});
  ASSERT_TRUE(c.transform);
  // Accepts 90 as well as 270, since the direction of the turn is not what this test is about. The
  // upright render size on the next line is what has to hold.
  EXPECT_EQ(c.transform->rotation % 180, 90);
  EXPECT_EQ(c.renderSize, QSizeF(180, 320));
}

TEST_F(CompositionMakeTest, BrokenFileIsAClearError) {
  QFile file(dir.filePath("broken.mp4"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The description passed below claims picture and sound, so the error has to come from reading
  // these bytes. Any exception other than ReadError fails the test.
  file.write(QByteArray(4096, 'x'));
  file.close();
  try {
    CaptionComposition::make(CompositionFixtures::media(file.fileName(), true, true, {320, 180}, 30), {{0, 1}});
    FAIL() << "a broken file was read";
  } catch (const LibAv::ReadError& error) {
    EXPECT_EQ(error.message(), "Tessik couldn't read this video.");
  }
}

}

namespace {

// Joins the two steps the rows above test apart: framing turns the document's frame into a crop
// and output size, and frame applies them. The 607.5-wide crop is rendered at 1080 by 1920, while
// the 1215-wide one keeps its own size, rounded down to 1214. A default frame gives the whole
// picture, cut to even sides.
TEST(CompositionFramingTest, DocumentFramingGivesTheCropAndRenderSize) {
  struct Row { QSizeF source; VideoFrame frame; QRectF crop; QSizeF render; };
  const VideoFrame vertical{FrameShape::vertical, 1, 0.5, 0.5};
  const VideoFrame original{};
  for (const Row& row : {Row{{1920, 1080}, vertical, {656.25, 0, 607.5, 1080}, {1080, 1920}},
                         Row{{3840, 2160}, vertical, {1312.5, 0, 1215, 2160}, {1214, 2160}},
                         Row{{1081, 1921}, original, {0, 0, 1080, 1920}, {1080, 1920}}}) {
    SCOPED_TRACE(row.source.width());
    CaptionComposition c = CaptionComposition::place({{0, 1}}, wholeTrack, std::nullopt, 30);
    CaptionComposition::frame(c, row.source.toSize(), 0, row.source, CaptionComposition::framing(row.frame, row.source));
    EXPECT_EQ(c.renderSize, row.render);
    EXPECT_EQ(c.transform->crop, row.crop);
  }
}

}
