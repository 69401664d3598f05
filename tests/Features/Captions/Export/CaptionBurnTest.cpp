/*
 * Pins the arithmetic that turns export options into bitrates and passes, and the behaviour of a
 * burn that has to fit a byte target. The two table tests, on burnSettings and retryBitrate, work
 * on numbers alone and touch no video. The CaptionBurnTest fixture makes a real three-second clip
 * and encodes it through burn, once with a target that can be met and once with one that can't.
 * options() builds the settings for the bitrate rows and for both burns.
 */
#include "Features/Captions/Export/CaptionExporter.h"

#include "Features/Captions/Export/CaptionExportError.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <set>

namespace {

VideoExportOptions options(ExportQuality quality, VideoCodec codec = VideoCodec::h264, double megabytes = 50) {
  VideoExportOptions o;
  o.quality = quality;
  o.codec = codec;
  o.megabytes = megabytes;
  return o;
}

// The fields between name and expected are passed to burnSettings in this order. The name becomes
// part of the test's name, so it has to be unique and free of spaces.
struct BitrateRow {
  const char* name;
  VideoExportOptions options;
  QSizeF size;
  double fps;
  double duration;
  bool sound;
  CaptionExporter::BurnSettings expected;
};

class BurnSettingsTest : public testing::TestWithParam<BitrateRow> {};

TEST_P(BurnSettingsTest, FollowsTheBitrateRule) {
  const BitrateRow& row = GetParam();
  EXPECT_EQ(CaptionExporter::burnSettings(row.options, row.size, row.fps, row.duration, row.sound), row.expected);
}

// Without a size target the rate is frame rate x width x height x a factor for the quality: 30 x
// 1920 x 1080 x 0.09 = 5,598,720 bit/s for balanced, times 0.65 when HEVC was chosen. A target
// spreads its bytes over the duration: 8 x 10,000,000 / 60 x 0.95 - 128,000 of sound = 1,138,666.
// One megabyte over 600 s gives 12,666 before the sound comes off, so the floor of 150,000
// applies. The 1e300 row needs a clamp before the conversion, since a double beyond the int64_t
// range has no defined integer value.
INSTANTIATE_TEST_SUITE_P(
    Rows, BurnSettingsTest,
    testing::Values(
        BitrateRow{"BalancedH264", options(ExportQuality::balanced), {1920, 1080}, 30, 60, true,
                   {std::int64_t(30 * 1920 * 1080 * 0.09), 192000, VideoCodec::h264, std::nullopt, 1}},
        BitrateRow{"BalancedHevc", options(ExportQuality::balanced, VideoCodec::hevc), {1920, 1080}, 30, 60, true,
                   {std::int64_t(30 * 1920 * 1080 * 0.09 * 0.65), 192000, VideoCodec::hevc, std::nullopt, 1}},
        BitrateRow{"BestKeepsItsAudioRate", options(ExportQuality::best), {1280, 720}, 25, 60, true,
                   {std::int64_t(25 * 1280 * 720 * 0.16), 256000, VideoCodec::h264, std::nullopt, 1}},
        BitrateRow{"SmallFloorsAt400k", options(ExportQuality::small), {640, 360}, 25, 60, true,
                   {400000, 128000, VideoCodec::h264, std::nullopt, 1}},
        BitrateRow{"FrameRateCountsAtMostSixty", options(ExportQuality::balanced), {1920, 1080}, 120, 60, true,
                   {std::int64_t(60 * 1920 * 1080 * 0.09), 192000, VideoCodec::h264, std::nullopt, 1}},
        BitrateRow{"WideFrameKeepsTheCodecAt4096", options(ExportQuality::balanced), {4096, 2160}, 30, 60, false,
                   {std::int64_t(30 * 4096 * 2160 * 0.09), 192000, VideoCodec::h264, std::nullopt, 1}},
        BitrateRow{"WiderFrameEncodesHevcAtTheH264Rate", options(ExportQuality::balanced), {4097, 2160}, 30, 60, false,
                   {std::int64_t(30 * 4097 * 2160 * 0.09), 192000, VideoCodec::hevc, std::nullopt, 1}},
        BitrateRow{"SizeTargetSpreadsTheBytes", options(ExportQuality::size, VideoCodec::h264, 10), {1080, 1920}, 30, 60,
                   true, {std::int64_t(8 * 10e6 / 60 * 0.95 - 128000), 128000, VideoCodec::h264, 10'000'000, 3}},
        BitrateRow{"SizeTargetWithoutSoundKeepsItsShare", options(ExportQuality::size, VideoCodec::h264, 10), {1080, 1920},
                   30, 60, false, {std::int64_t(8 * 10e6 / 60 * 0.95), 128000, VideoCodec::h264, 10'000'000, 3}},
        BitrateRow{"SizeTargetCapsAtThreeTimesTheBase", options(ExportQuality::size, VideoCodec::h264, 500), {640, 360},
                   30, 10, true, {std::int64_t(3 * 30 * 640 * 360 * 0.05), 128000, VideoCodec::h264, 500'000'000, 3}},
        BitrateRow{"FarTooSmallTargetRisesTo150k", options(ExportQuality::size, VideoCodec::h264, 1), {1920, 1080}, 30,
                   600, true, {150000, 128000, VideoCodec::h264, 1'000'000, 3}},
        BitrateRow{"HugeTargetStaysAWholeByteCount", options(ExportQuality::size, VideoCodec::h264, 1e300), {640, 360},
                   30, 10, true, {std::int64_t(3 * 30 * 640 * 360 * 0.05), 128000, VideoCodec::h264, 9'000'000'000'000'000'000, 3}},
        BitrateRow{"ShortClipDividesByHalfASecond", options(ExportQuality::size, VideoCodec::h264, 1), {3840, 2160}, 30,
                   0.2, false, {std::int64_t(8 * 1e6 / 0.5 * 0.95), 128000, VideoCodec::h264, 1'000'000, 3}}),
    [](const testing::TestParamInfo<BitrateRow>& info) { return std::string(info.param.name); });

class CaptionBurnTest : public testing::Test {
protected:
  void SetUp() override {
    MediaFixtures::Video o;
    o.seconds = 3.0;
    clip = MediaFixtures::video(dir.path(), "clip", o);
    media = CompositionFixtures::media(clip, true, true, {320, 180}, 30);
    composition = CaptionComposition::make(media, std::vector<std::pair<double, double>>{{0, 3}});
  }
  QTemporaryDir dir;
  QString clip;
  CaptionMedia media;
  CaptionComposition composition;
};

TEST_F(CaptionBurnTest, SizeTargetLandsUnderTheTarget) {
  const QString out = dir.filePath("sized.mp4");
  std::vector<double> progress;
  // The 0.35 is where the progress of the first pass starts. Reports are the pass index plus a
  // fraction, so 1.5 lies in the second pass.
  CaptionExporter::burn(out, composition, {}, options(ExportQuality::size, VideoCodec::h264, 0.2), media, 3.0, 0.35,
                        [&](double p) { progress.push_back(p); });
  ASSERT_TRUE(QFileInfo::exists(out));
  EXPECT_LE(QFileInfo(out).size(), 200'000);
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(progress.front(), 0.35);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  for (double p : progress) EXPECT_LT(p - std::floor(p), 0.9995);
  // The last report is near the end of the last pass, and never the next whole number.
  std::set<double> passes;
  for (double p : progress) passes.insert(std::floor(p));
  const double last = progress.back();
  // Holds only if the whole parts run from 0 without a gap: passes 0 and 1 give a set of two and a
  // last whole part of 1, while 0 and 2 would fail.
  EXPECT_EQ(std::floor(last), double(passes.size() - 1));
  EXPECT_GT(last - std::floor(last), 0.95);
}

// The next bitrate is target x bitrate / actual x 0.93, cut to a whole number: 10,000,000 x
// 1,138,666 / 12,000,000 x 0.93 = 882,466. The pass index counts from 0, so with three passes
// index 2 has no successor. Results under 100,000 give nullopt: 150,000 at twice the target yields
// 69,750, while 215,054 yields just over 100,000 and is kept.
TEST(CaptionRetryTest, NextSizeTargetPassScalesTheBitrateToTheLastSize) {
  CaptionExporter::BurnSettings settings;
  settings.targetBytes = 10'000'000;
  settings.passes = 3;
  const std::int64_t first = std::int64_t(8 * 10'000'000 / 60.0 * 0.95 - 128000);
  const struct {
    const char* name;
    std::int64_t bitrate;
    std::int64_t actual;
    int pass;
    std::optional<std::int64_t> next;
  } rows[] = {
      {"second pass", first, 12'000'000, 0, std::int64_t(10'000'000.0 * double(first) / 12'000'000.0 * 0.93)},
      {"third pass", 900'000, 10'500'000, 1, std::int64_t(10'000'000.0 * 900'000 / 10'500'000.0 * 0.93)},
      {"no fourth pass", 900'000, 10'500'000, 2, std::nullopt},
      {"below 100000", 150'000, 20'000'000, 0, std::nullopt},
      {"just 100000", 215'054, 20'000'000, 0, std::int64_t(100'000)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CaptionExporter::retryBitrate(settings, row.bitrate, row.actual, row.pass), row.next);
  }
}

// At the 128,000 bit/s that size targets give the sound, three seconds take 48,000 bytes, so
// 10,000 bytes is out of reach however low the picture's rate goes.
TEST_F(CaptionBurnTest, UnreachableTargetIsTooSmallAndLeavesNoFile) {
  const QString out = dir.filePath("tiny.mp4");
  try {
    CaptionExporter::burn(out, composition, {}, options(ExportQuality::size, VideoCodec::h264, 0.01), media, 3.0, 0, {});
    // FAIL returns from the test, so the check for a leftover file below runs just after a caught
    // error.
    FAIL() << "a 10 kB target was met";
  } catch (const CaptionExportError& error) {
    EXPECT_EQ(error.kind(), CaptionExportFailure::tooSmall);
    EXPECT_EQ(error.targetBytes(), 10'000);
    EXPECT_EQ(error.message(), "This video can't get under 10 kB. Try a larger size.");
  }
  EXPECT_FALSE(QFileInfo::exists(out));
}

}
