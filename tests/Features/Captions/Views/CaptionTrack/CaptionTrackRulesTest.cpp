#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"

#include <gtest/gtest.h>

using namespace CaptionTrackRules;

namespace {

TEST(CaptionTrackRulesTest, FitShowsTheDocumentOrItsFirstTwelveSeconds) {
  struct Row {
    double scale, width, duration, expected;
  };
  const Row rows[] = {
      {0, 524, 5, 100},           // a 5 s document fills the width
      {0, 524, 60, 500.0 / 12},   // a long one shows its first 12 s
      {1, 524, 60, 500.0 / 60},   // zoomed out, it stops at fit-to-width
      {0, 1000, 0.5, 600},        // 1952 pt/s is cut to 600
      {700, 524, 60, 600},
      {50, 524, 60, 50},          // a zoom between the limits stays
      {0, 0, 60, 0},              // no width: nothing fitted
      {7, 524, 0, 7},             // no duration: nothing fitted
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.scale << " " << row.width << " " << row.duration);
    EXPECT_NEAR(fittedScale(row.scale, row.width, row.duration), row.expected, 1e-9);
  }
  EXPECT_NEAR(zoomedScale(500.0 / 12, 1 + 8.0 / 120, 524, 60), 500.0 / 12 * (1 + 8.0 / 120), 1e-9);
  EXPECT_NEAR(zoomedScale(10, 0.1, 524, 60), 500.0 / 60, 1e-9);
}

TEST(CaptionTrackRulesTest, OriginStaysInsideTheDocument) {
  EXPECT_EQ(clampedOrigin(-3, 60, 12), 0);
  EXPECT_EQ(clampedOrigin(55, 60, 12), 48);
  EXPECT_EQ(clampedOrigin(5, 4, 12), 0);
  EXPECT_EQ(clampedOrigin(NAN, 60, 12), 0);
}

TEST(CaptionTrackRulesTest, RulerStepsAndLabels) {
  struct Row {
    double scale, label, tick;
  };
  const Row rows[] = {{100, 1, 0.5}, {64, 1, 0.5}, {40, 2, 1}, {13, 5, 1},   {7, 10, 2},
                      {5, 15, 3},    {3, 30, 6},   {1.1, 60, 12}, {0.2, 600, 120}, {0.01, 600, 120}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scale);
    const auto [label, tick] = rulerSteps(row.scale);
    EXPECT_EQ(label, row.label);
    EXPECT_EQ(tick, row.tick);
  }
  EXPECT_EQ(rulerLabel(0), "0:00");
  EXPECT_EQ(rulerLabel(4), "0:04");
  EXPECT_EQ(rulerLabel(65), "1:05");
  EXPECT_EQ(rulerLabel(3725), "1:02:05");
  EXPECT_EQ(rulerLabel(-1), "0:00");
}

TEST(CaptionTrackRulesTest, EdgesWithinSixPointsWinOverBodies) {
  // At 100 pt/s from origin 0: block A 1.0...2.0 s (x 112...212), B 2.0...3.0 (212...312),
  // C 3.05...4.0 (317...412), D 10...12 (1012...1212).
  const QList<CaptionTrackBlock> blocks = {
      {QUuid::createUuid(), 1.0, 2.0, 2.0, "a", false},
      {QUuid::createUuid(), 2.0, 3.0, 3.0, "b", false},
      {QUuid::createUuid(), 3.05, 4.0, 4.0, "c", false},
      {QUuid::createUuid(), 10, 12, 12.6, "d", false},
  };
  struct Row {
    double x, y;
    std::optional<Hit> hit;
  };
  using G = CaptionTrackGrab;
  const Row rows[] = {
      {106.0, 40, Hit{0, G::start}},  // 6.0 pt left of the start edge
      {105.5, 40, std::nullopt},      // 6.5 pt: scrubs
      {150, 40, Hit{0, G::move}},
      {212, 40, Hit{0, G::end}},      // a shared boundary: the earlier block's end
      {314, 40, Hit{1, G::end}},      // 2 pt right of B's end
      {315, 40, Hit{2, G::start}},    // 2 pt left of C's start
      {150, 17, std::nullopt},        // above the lane
      {150, 18, Hit{0, G::move}},
      {150, 74, Hit{0, G::move}},
      {150, 74.5, std::nullopt},      // below it
      {1250, 40, std::nullopt},       // in D's on-screen tail: no grab
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
    EXPECT_EQ(grab(blocks, {row.x, row.y}, 76, 0, 100), row.hit);
  }
}

TEST(CaptionTrackRulesTest, PlayingBlockIncludesTheOnScreenTail) {
  const QList<CaptionTrackBlock> blocks = {{QUuid::createUuid(), 1, 2, 2.6, "a", false},
                                           {QUuid::createUuid(), 3, 4, 4, "b", false}};
  const std::pair<double, std::optional<int>> rows[] = {{0.5, std::nullopt}, {1, 0}, {2.5, 0}, {2.6, std::nullopt},
                                                        {3.5, 1},            {4, std::nullopt}, {-1, std::nullopt}};
  for (const auto& [t, index] : rows) {
    SCOPED_TRACE(t);
    EXPECT_EQ(blockAt(blocks, t), index);
  }
}

TEST(CaptionTrackRulesTest, EdgesSnapToThePlayheadWithinSixPoints) {
  const std::pair<double, double> rows[] = {{10.05, 10.0}, {10.07, 10.07}, {9.95, 10.0}, {9.93, 9.93}};
  for (const auto& [t, expected] : rows) {
    SCOPED_TRACE(t);
    EXPECT_DOUBLE_EQ(snapped(t, 10.0, 0, 100), expected);
  }
  EXPECT_EQ(snapped(4, NAN, 0, 100), 4);
}

TEST(CaptionTrackRulesTest, DragLimitsThenSnaps) {
  const QList<CaptionTrackBlock> blocks = {{QUuid::createUuid(), 1, 2, 2, "a", false},
                                           {QUuid::createUuid(), 3, 4, 4, "b", false},
                                           {QUuid::createUuid(), 6, 7, 7.5, "c", false}};
  const auto none = [](double t) { return t; };
  using G = CaptionTrackGrab;
  const Drag move = pressDrag(blocks, 1, G::move, 3.5, 20);
  EXPECT_EQ(move.lower, 2);
  EXPECT_EQ(move.upper, 6);
  struct Row {
    G grab;
    int block;
    double delta;
    std::pair<double, double> times;
  };
  const Row rows[] = {
      {G::start, 0, -5, {0, 2}},      // a start edge stops at 0
      {G::end, 2, 50, {6, 20}},       // an end edge at the duration
      {G::start, 1, 5, {3.9, 4}},     // shrinking stops at 0.1 s
      {G::end, 1, -5, {3, 3.1}},
      {G::move, 1, -5, {2, 3}},       // a move stops at the previous spoken end
      {G::move, 1, 5, {5, 6}},        // and at the next start
      {G::move, 0, -5, {0, 1}},       // and at 0
      {G::move, 2, 50, {19, 20}},     // and at the duration
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.grab) << " " << row.block << " " << row.delta);
    const Drag d = pressDrag(blocks, row.block, row.grab, 0, 20);
    const auto [start, end] = dragged(d, row.delta, 20, none);
    EXPECT_NEAR(start, row.times.first, 1e-9);
    EXPECT_NEAR(end, row.times.second, 1e-9);
  }
  // A moved block never snaps; an edge does, after its limits.
  const auto toTen = [](double) { return 10.0; };
  EXPECT_EQ(dragged(move, 1, 20, toTen), std::pair(4.0, 5.0));
  EXPECT_EQ(dragged(pressDrag(blocks, 1, G::end, 0, 20), 1, 20, toTen), std::pair(3.0, 10.0));
}

TEST(CaptionTrackRulesTest, FollowingOriginLeadsByATenthWhilePlayingAndHalfWhilePaused) {
  EXPECT_DOUBLE_EQ(followingOrigin(30, 10, 100, true), 29);
  EXPECT_DOUBLE_EQ(followingOrigin(30, 10, 100, false), 25);
  EXPECT_DOUBLE_EQ(followingOrigin(0.5, 10, 100, false), 0);
  EXPECT_DOUBLE_EQ(followingOrigin(99, 10, 100, true), 90);
}

TEST(CaptionTrackRulesTest, ReturnPillShowsOnlyWhileFreeWithThePlayheadOutOfView) {
  using S = Side;
  struct Row {
    bool following, gliding;
    double duration, scale, playhead, origin;
    std::optional<Side> side;
  };
  // 600 pt wide at 100 pt/s: x = (t - origin) * 100 + 12.
  const Row rows[] = {
      {false, false, 60, 100, 10, 0, S::right},  // x 1012
      {false, false, 60, 100, 10, 9.995, std::nullopt},   // x 12.5
      {false, false, 60, 100, 10, 10.02, S::left},        // x 10
      {false, false, 60, 100, 15.78, 10, S::right},       // x 590
      {false, false, 60, 100, 15.76, 10, std::nullopt},   // x 588
      {true, false, 60, 100, 10, 30, std::nullopt},       // following
      {false, true, 60, 100, 10, 30, std::nullopt},       // gliding
      {false, false, 0, 100, 10, 30, std::nullopt},       // no duration
      {false, false, 60, 0, 10, 30, std::nullopt},        // no first fit
      {false, false, 60, 100, -1, 30, std::nullopt},      // no playhead seen
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.following << row.gliding << " " << row.playhead << " @" << row.origin);
    EXPECT_EQ(returnSide(row.following, row.gliding, row.duration, row.scale, row.playhead, row.origin, 600), row.side);
  }
}

}
