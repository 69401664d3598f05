/*
 * Tests the curves that map entrance progress to an eased value, both through
 * CaptionStyle::entranceEase and directly on EasingCurve and CaptionEasings::spring. The ends are
 * compared exactly, since progress outside 0 to 1 is clamped. Values in between are compared
 * within a tolerance, and may pass 1 for overshooting and bouncing curves.
 */
#include "Features/Captions/Engine/CaptionStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

CaptionStyle easing(CaptionEasing kind) {
  CaptionStyle s;
  s.entranceEasing = kind;
  return s;
}

TEST(CaptionEasingTest, EveryEasingStartsAtZeroAndEndsAtOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (CaptionEasing kind : allEasings()) {
    SCOPED_TRACE(toString(kind).toStdString());
    const CaptionStyle s = easing(kind);
    EXPECT_EQ(s.entranceEase(0), 0);
    EXPECT_EQ(s.entranceEase(-0.3), 0);
    // NaN counts as the start, so a bad progress value can't reach the drawing as NaN.
    EXPECT_EQ(s.entranceEase(nan), 0);
    EXPECT_EQ(s.entranceEase(1), 1);
    EXPECT_EQ(s.entranceEase(1.5), 1);
  }
}

TEST(CaptionEasingTest, NamedEasingsHitTheirMidpoints) {
  // Easing out is 1 - (1 - x)^3, so 0.5 gives 1 - 0.125 = 0.875. The first half of easing in and
  // out is 4x^3, so 0.25 gives 0.0625. Custom uses the style's default curve, and its 0.872
  // matches the standard curve tested below.
  const struct {
    CaptionEasing kind;
    double at;
    double value;
  } rows[] = {
      {CaptionEasing::linear, 0.3, 0.3},
      {CaptionEasing::easeOut, 0.5, 0.875},
      {CaptionEasing::easeInOut, 0.5, 0.5},
      {CaptionEasing::easeInOut, 0.25, 0.0625},
      {CaptionEasing::overshoot, 0.5, 1 + 2.70158 * -0.125 + 1.70158 * 0.25},
      {CaptionEasing::custom, 0.5, 0.872},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toString(row.kind).toStdString());
    EXPECT_NEAR(easing(row.kind).entranceEase(row.at), row.value, 1e-3);
  }
  EXPECT_GT(easing(CaptionEasing::overshoot).entranceEase(0.8), 1);
}

TEST(CaptionEasingTest, BezierCurveSolvesForX) {
  const EasingCurve straight{0, 0, 1, 1};
  const EasingCurve standard;
  const EasingCurve overshooting{0.3, 1.5, 0.6, 1.2};
  double highest = 0;
  // The limit lies just above 1 so that rounding in the repeated 0.05 steps can't drop the last
  // point.
  for (double x = 0; x <= 1.0001; x += 0.05) {
    EXPECT_NEAR(straight(x), x, 1e-5) << x;
    highest = std::max(highest, overshooting(x));
  }
  EXPECT_NEAR(standard(0.5), 0.872, 1e-3);
  EXPECT_NEAR(standard(0.25), 0.577, 1e-3);
  EXPECT_GT(highest, 1);
  EXPECT_EQ(overshooting(1), 1);
  EXPECT_EQ(overshooting(-2), 0);
  // A flat start sends Newton's method to the bisection.
  const EasingCurve flat{1, 0, 1, 0};
  EXPECT_TRUE(std::isfinite(flat(0.01)));
  EXPECT_GE(flat(0.5), 0);
}

TEST(CaptionEasingTest, SpringSettlesAtOneAndBouncesByItsAmount) {
  EXPECT_EQ(CaptionEasings::spring(0, 0.2, 3), 0);
  EXPECT_EQ(CaptionEasings::spring(1, 0.2, 3), 1);
  EXPECT_EQ(CaptionEasings::spring(4, 0.2, 3), 1);
  double bouncyPeak = 0, stiffPeak = 0;
  // Fine sampling finds the peak: a bounce of 0.2 goes about a fifth past 1, while a bounce of 0
  // must not pass it.
  for (int i = 0; i <= 1000; ++i) {
    const double p = i / 1000.0;
    bouncyPeak = std::max(bouncyPeak, CaptionEasings::spring(p, 0.2, 3));
    stiffPeak = std::max(stiffPeak, CaptionEasings::spring(p, 0, 3));
  }
  EXPECT_NEAR(bouncyPeak, 1.196, 0.005);
  EXPECT_LE(stiffPeak, 1);
  // Bounces past 0.99 act as 0.99.
  EXPECT_EQ(CaptionEasings::spring(0.4, 5, 3), CaptionEasings::spring(0.4, 0.99, 3));

  CaptionStyle s = easing(CaptionEasing::spring);
  s.springBounce = 0.4;
  s.springStiffness = 2;
  EXPECT_EQ(s.entranceEase(0.37), CaptionEasings::spring(0.37, 0.4, 2));
}

}  // namespace
