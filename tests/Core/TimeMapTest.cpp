#include "Core/TimeMap.h"

#include "Core/JsonFields.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using Ranges = QList<TimeRange>;

void expectRanges(const Ranges& actual, const Ranges& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (qsizetype i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << "range " << i;
    EXPECT_NEAR(actual[i].end, expected[i].end, 1e-9) << "range " << i;
  }
}

const Ranges pauses{{0.0005, 2.0}, {5.0, 5.3}, {9.0, 10.0}};

TEST(TimeMapTest, MergedSortsJoinsNearbyAndDropsEmpty) {
  expectRanges(SilenceDetector::merged({{2, 3}, {0, 1}, {0.95, 1.5}, {3.00005, 4}, {5, 5}}), {{0, 1.5}, {2, 4}});
  EXPECT_TRUE(SilenceDetector::merged({}).isEmpty());
}

TEST(TimeMapTest, CutsShrinkPausesByPaddingExceptAtEdges) {
  expectRanges(SilenceDetector::cuts(pauses, 0.15, 10, {{7, 7.5}}), {{0, 1.85}, {7, 7.5}, {9.15, 10}});
  expectRanges(SilenceDetector::cuts({{3, 3.35}}, 0.15, 10, {}), {{3.15, 3.2}});
}

TEST(TimeMapTest, RemovedRangesAreClampedToTheMedia) {
  expectRanges(SilenceDetector::cuts({}, 0.15, 10, {{-1, 0.5}, {9.5, 12}, {11, 13}, {4, 3}}), {{0, 0.5}, {9.5, 10}});
}

TEST(TimeMapTest, CuttingSnapsSegmentsToTheFrameGrid) {
  const TimeMap map = TimeMap::cutting(SilenceDetector::cuts(pauses, 0.15, 10, {{7, 7.5}}), 10, 0.25, 0.08);
  expectRanges(map.segments, {{1.75, 7}, {7.5, 9.25}});
  EXPECT_EQ(map.starts, (QList<double>{0, 5.25}));
  EXPECT_DOUBLE_EQ(map.removed(), 3);
  EXPECT_DOUBLE_EQ(map.outputDuration(), 7);
}

TEST(TimeMapTest, ConvertsBothWaysOnTheWorkedExample) {
  const TimeMap map(10, {{1.75, 7}, {7.5, 9.25}});
  const struct {
    double source;
    double forward;
    double backward;
  } outputs[] = {{1.0, 0, 0}, {3.0, 1.25, 1.25}, {7.2, 5.25, 5.25}, {9.5, 7, 7}, {12, 7, 7}, {1.75, 0, 0}};
  for (const auto& row : outputs) {
    SCOPED_TRACE(row.source);
    EXPECT_DOUBLE_EQ(map.output(row.source, TimeMap::Lean::forward), row.forward);
    EXPECT_DOUBLE_EQ(map.output(row.source, TimeMap::Lean::backward), row.backward);
  }
  const struct {
    double output;
    double source;
  } sources[] = {{-1, 1.75}, {0, 1.75}, {5.0, 6.75}, {5.25, 7.5}, {7, 9.25}, {8, 9.25}};
  for (const auto& row : sources) {
    SCOPED_TRACE(row.output);
    EXPECT_DOUBLE_EQ(map.source(row.output), row.source);
  }
}

TEST(TimeMapTest, SourceTimeInsideCutLeansToEitherSide) {
  const TimeMap map(10, {{0, 2}, {4, 6}, {8, 10}});
  EXPECT_DOUBLE_EQ(map.output(3, TimeMap::Lean::forward), 2);
  EXPECT_DOUBLE_EQ(map.output(3, TimeMap::Lean::backward), 2);
  EXPECT_DOUBLE_EQ(map.output(7, TimeMap::Lean::forward), 4);
  // Never decreasing over the whole source line.
  double previous = -1;
  for (double t = -0.5; t <= 10.5; t += 0.05) {
    const double o = map.output(t, TimeMap::Lean::forward);
    EXPECT_GE(o, previous) << t;
    previous = o;
  }
}

TEST(TimeMapTest, CuttingEverythingOrNothingKeepsWholeDuration) {
  const struct {
    const char* name;
    Ranges cuts;
    double frame;
  } rows[] = {
      {"WholeMedia", {{0, 10}}, 0.04},
      {"CutShorterThanFrame", {{3, 3.03}}, 0.04},
      {"NoCuts", {}, 0.04},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TimeMap map = TimeMap::cutting(row.cuts, 10, row.frame, 0.08);
    expectRanges(map.segments, {{0, 10}});
    EXPECT_EQ(map.starts, QList<double>{0});
    EXPECT_EQ(map.removed(), 0);
  }
}

TEST(TimeMapTest, SnappedSliverBetweenCutsIsDropped) {
  const TimeMap map = TimeMap::cutting({{1, 2}, {2.1, 5}}, 10, 0.25, 0.08);
  expectRanges(map.segments, {{0, 1}, {5, 10}});
}

TEST(TimeMapTest, FrameZeroMeansNoSnapping) {
  const TimeMap map = TimeMap::cutting({{1.013, 2.027}, {2.1, 5}}, 10, 0, 0.08);
  expectRanges(map.segments, {{0, 1.013}, {5, 10}});
  // The 0.073 s piece survives once the shortest kept length allows it.
  const TimeMap kept = TimeMap::cutting({{1.013, 2.027}, {2.1, 5}}, 10, 0, 0.07);
  expectRanges(kept.segments, {{0, 1.013}, {2.027, 2.1}, {5, 10}});
}

TEST(TimeMapTest, EmptyMapPassesTimesThrough) {
  const TimeMap map;
  EXPECT_EQ(map.output(3.5, TimeMap::Lean::forward), 3.5);
  EXPECT_EQ(map.source(-2), -2);
}

TEST(TimeMapTest, RangeAndSettingsJsonRoundTripAndRequireKeys) {
  const TimeRange range{0.1, 2.5};
  EXPECT_EQ(timeRangeFromJson(toJson(range)), range);
  const SilenceSettings settings;
  EXPECT_EQ(silenceSettingsFromJson(toJson(settings)), settings);
  EXPECT_EQ(settings, (SilenceSettings{-35, 0.6, 0.15}));
  EXPECT_THROW(timeRangeFromJson(QJsonDocument::fromJson(R"({"start":1})").object()), JsonReadError);
  EXPECT_THROW(silenceSettingsFromJson(QJsonDocument::fromJson(R"({"threshold":-35,"minimum":0.6})").object()),
               JsonReadError);
}

}  // namespace
