/*
 * Pins the curves that animate captions. Entrance and exit act on a whole cue and combine into one
 * alpha, lift and scale for a given time; pop, bounce and appear are curves over the time since an
 * effect began. The tests sample starts, peaks and ends, where a wrong value would show as a jump.
 */
#include "Features/Captions/Engine/WordMotion.h"

#include "Features/Captions/Engine/CaptionStyle.h"

#include <gtest/gtest.h>

namespace {

struct EntranceRow {
  const char* name;
  CaptionEntrance entrance;
  CaptionExit exit;
  double duration;
  double t;  // cue shows 10..12
  // In the order alpha, lift, scale. Positive lift is upwards, so a cue sliding up begins at a
  // negative value.
  CaptionMotion expected;
};

class EntranceTest : public ::testing::TestWithParam<EntranceRow> {};

TEST_P(EntranceTest, GivesAlphaLiftAndScale) {
  const EntranceRow& row = GetParam();
  CaptionStyle style;
  style.setEntrance(row.entrance);
  // Set after setEntrance, so that the row's easing and duration are the ones in force.
  style.entranceEasing = CaptionEasing::linear;
  style.entranceDuration = row.duration;
  style.exit = row.exit;
  // With the cue ending at 12 the exit begins at 11.7, and 11.85 is its halfway point.
  style.exitDuration = 0.3;
  const CaptionMotion m = WordMotions::entrance(style, 10, 12, row.t, 100);
  EXPECT_NEAR(m.alpha, row.expected.alpha, 1e-9);
  // Lift scales with the em size of 100: a drop halfway through is 0.6 * 100 * 0.5 = 30 up, while
  // slideDown at half its time has sunk 0.3 * 100 * 0.25 = 7.5, the square of its progress.
  EXPECT_NEAR(m.lift, row.expected.lift, 1e-9);
  EXPECT_NEAR(m.scale, row.expected.scale, 1e-9);
}

// Entrances with linear easing at em 100; slideUp and drop amounts 0.4 and 0.6, pop starts at 0.6.
INSTANTIATE_TEST_SUITE_P(
    Table, EntranceTest,
    ::testing::Values(
        EntranceRow{"NoneIsStill", CaptionEntrance::none, CaptionExit::none, 0.2, 10, {1, 0, 1}},
        EntranceRow{"FadeAtStartIsInvisible", CaptionEntrance::fade, CaptionExit::none, 0.2, 10, {0, 0, 1}},
        EntranceRow{"FadeHalfway", CaptionEntrance::fade, CaptionExit::none, 0.2, 10.1, {0.5, 0, 1}},
        EntranceRow{"ZeroDurationActsAsHundredth", CaptionEntrance::fade, CaptionExit::none, 0, 10.01, {1, 0, 1}},
        EntranceRow{"SlideUpStartsBelow", CaptionEntrance::slideUp, CaptionExit::none, 0.2, 10, {0, -40, 1}},
        EntranceRow{"SlideUpSettled", CaptionEntrance::slideUp, CaptionExit::none, 0.2, 10.5, {1, 0, 1}},
        EntranceRow{"PopFadesInOverThreeElevenths", CaptionEntrance::pop, CaptionExit::none, 0.22, 10.03,
                    {0.5, 0, 0.6 + 0.4 * 0.03 / 0.22}},
        EntranceRow{"DropFallsFromAbove", CaptionEntrance::drop, CaptionExit::none, 0.3, 10.15,
                    {1, 30, 1}},
        EntranceRow{"ExitFadeBeforeWindow", CaptionEntrance::none, CaptionExit::fade, 0.2, 11.7, {1, 0, 1}},
        EntranceRow{"ExitFadeHalfway", CaptionEntrance::none, CaptionExit::fade, 0.2, 11.85, {0.5, 0, 1}},
        EntranceRow{"ExitFadeAtEnd", CaptionEntrance::none, CaptionExit::fade, 0.2, 12, {0, 0, 1}},
        EntranceRow{"SlideDownSinks", CaptionEntrance::none, CaptionExit::slideDown, 0.2, 11.85,
                    {0.5, -0.3 * 100 * 0.25, 1}},
        EntranceRow{"ShrinkAtEnd", CaptionEntrance::none, CaptionExit::shrink, 0.2, 12, {0, 0, 0.75}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntranceTest, OvershootingPopNeverShrinksBelowZero) {
  CaptionStyle style;
  style.setEntrance(CaptionEntrance::pop);
  // Would start the pop at a scale of -3, so the result has to be held at zero; the exit shrink
  // runs in the same sweep.
  style.entranceAmount = -3;
  style.exit = CaptionExit::shrink;
  for (double t = 10; t <= 12; t += 0.01) EXPECT_GE(WordMotions::entrance(style, 10, 12, t, 100).scale, 0);
  // With an ordinary start amount and the easing left alone, the scale must pass 1 during the
  // entrance.
  style.entranceAmount = 0.6;
  double highest = 0;
  for (double t = 10; t <= 10.22; t += 0.005)
    highest = std::max(highest, WordMotions::entrance(style, 10, 12, t, 100).scale);
  EXPECT_GT(highest, 1.0);
}

TEST(WordEffectCurveTest, PopGrowsThenRests) {
  struct Row {
    double dt;
    double scale;
  };
  // With a duration of 0.2 and an amount of 0.3, the peak of 1 + 0.3 comes at 28 % of the time,
  // then the word settles at 1 + 0.6 * 0.3 = 1.18 and stays there.
  const Row rows[] = {{-0.1, 1}, {0, 1}, {0.056, 1.3}, {0.2, 1.18}, {5, 1.18}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.dt);
    EXPECT_NEAR(WordMotions::pop(row.dt, 0.2, 0.3), row.scale, 1e-9);
  }
  // Exact equality, so that going from the running curve to the resting scale makes no step.
  EXPECT_EQ(WordMotions::popResting(0.3), WordMotions::pop(0.2, 0.2, 0.3));
}

TEST(WordEffectCurveTest, BounceJumpsAndLands) {
  EXPECT_EQ(WordMotions::bounce(-0.01, 0.34), 0);
  EXPECT_EQ(WordMotions::bounce(0, 0.34), 0);
  // The top of the jump comes at 26.5 % of the duration, about 0.09 s here.
  EXPECT_NEAR(WordMotions::bounce(0.265 * 0.34, 0.34), 1, 1e-9);
  EXPECT_NEAR(WordMotions::bounce(0.34 - 1e-9, 0.34), 0, 1e-6);
  EXPECT_EQ(WordMotions::bounce(0.34, 0.34), 0);
}

TEST(WordEffectCurveTest, RevealGrowsFromAmountWithOvershoot) {
  EXPECT_NEAR(WordMotions::appear(0, 0.12, 0.8), 0.8, 1e-9);
  EXPECT_EQ(WordMotions::appear(0.12, 0.12, 0.8), 1);
  // Before its start the curve gives full size, so it does not by itself hide a word that is still
  // to come.
  EXPECT_EQ(WordMotions::appear(-0.01, 0.12, 0.8), 1);
  double highest = 0;
  for (double dt = 0; dt < 0.12; dt += 0.001) highest = std::max(highest, WordMotions::appear(dt, 0.12, 0.8));
  // The back-out curve overshoots by about 10 %, scaled by 1 - amount.
  EXPECT_NEAR(highest, 1 + 0.2 * 0.1, 0.005);
}

}  // namespace
