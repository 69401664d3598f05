/*
 * Checks the motion presets as pure functions of progress, then the AnimatedValue and Glide that
 * play them. Expected values are computed independently, by solving the Bezier curve and by
 * integrating a spring in small steps. Most timing is made repeatable by pausing the animation and
 * setting its time by hand; a few tests let it run and poll for the result. Reduced motion is a
 * global switch, so it is set through a guard that turns it off again.
 */
#include "Core/Motion.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRectF>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The cubic Bezier timing curve's y at x, by bisection on the parameter.
double bezierAt(double x, double x1, double y1, double x2, double y2) {
  // One coordinate of a curve whose ends are fixed at 0 and 1: the first end contributes nothing
  // and the last one the bare t cubed, so only the two control values are passed.
  const auto coord = [](double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  double lo = 0, hi = 1;
  // Bisection needs x to rise with t, which holds while x1 and x2 lie between 0 and 1. Sixty
  // halvings shrink the interval to 2^-60, finer than the tolerance needs.
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (coord(mid, x1, x2) < x ? lo : hi) = mid;
  }
  return coord((lo + hi) / 2, y1, y2);
}

// Restores false, not the earlier setting, so guards must not be nested.
struct ReducedMotion {
  explicit ReducedMotion(bool on) { Motion::setReducesMotion(on); }
  ~ReducedMotion() { Motion::setReducesMotion(false); }
};

}

TEST(MotionTest, TimedPresetsFollowTheirCurves) {
  const struct {
    const char* name;
    const MotionPreset& preset;
    int ms;
    double x1, y1, x2, y2;
  } rows[] = {
      {"enter", Motion::enter(), 150, 0, 0, 0.58, 1},  {"exit", Motion::exit(), 100, 0, 0, 0.58, 1},
      {"hover", Motion::hover(), 80, 0, 0, 0.58, 1},   {"press", Motion::press(), 100, 0, 0, 0.58, 1},
      {"screen", Motion::screen(), 350, 0.23, 1.0, 0.32, 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.preset.kind, MotionPreset::Kind::curve);
    EXPECT_EQ(row.preset.milliseconds(), row.ms);
    for (double x : {0.1, 0.25, 0.5, 0.75, 0.9})
      EXPECT_NEAR(row.preset.progress(x), bezierAt(x, row.x1, row.y1, row.x2, row.y2), 0.01) << x;
    EXPECT_DOUBLE_EQ(row.preset.progress(1), 1);
  }
}

TEST(MotionTest, SpringsSettleWithoutOvershoot) {
  const struct {
    const char* name;
    const MotionPreset& preset;
    double response;
  } rows[] = {{"dock", Motion::dock(), 0.24}, {"swap", Motion::swap(), 0.18}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.preset.kind, MotionPreset::Kind::spring);
    EXPECT_DOUBLE_EQ(row.preset.response, row.response);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
      // Critical damping means no overshoot, so progress may neither fall back nor pass 1; the
      // 1e-12 only absorbs rounding.
      const double p = row.preset.progress(i / 100.0);
      EXPECT_GE(p, previous - 1e-12);
      EXPECT_LE(p, 1 + 1e-12);
      previous = p;
    }
    // A critically damped spring approaches its target without reaching it, being at about 0.986
    // after one response time. An exact 1 here means the preset itself ends on the target.
    EXPECT_DOUBLE_EQ(row.preset.progress(1), 1);
    // Critically damped: after one response time the spring has covered all but (1 + 2pi) e^-2pi.
    EXPECT_NEAR(Motion::springProgress(row.response, row.response), 1 - (1 + 2 * M_PI) * std::exp(-2 * M_PI), 1e-9);
  }
  EXPECT_LT(Motion::swap().duration, Motion::dock().duration);
}

TEST(MotionTest, AnimatedValueMovesAlongItsPreset) {
  AnimatedValue value(0.0);
  int changes = 0;
  QObject::connect(&value, &AnimatedValue::changed, [&] { ++changes; });
  value.setTarget(1.0, Motion::enter());
  // Setting a target starts the movement but leaves the shown value where it was.
  EXPECT_EQ(value.toDouble(), 0.0);
  EXPECT_TRUE(value.animating());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return value.toDouble() == 1.0; }, 2000));
  // A single change would mean the value had jumped; more than one shows steps in between.
  EXPECT_GT(changes, 1);
}

TEST(MotionTest, ReducedMotionAndInstantChangesJump) {
  for (bool reduced : {true, false}) {
    SCOPED_TRACE(reduced);
    ReducedMotion guard(reduced);
    AnimatedValue value(QVariant::fromValue(QColor(Qt::black)));
    // Each pass uses just one of the two ways to jump: reduced motion without instant, then
    // instant with motion allowed.
    value.setTarget(QVariant::fromValue(QColor(Qt::white)), Motion::hover(), /*instant=*/!reduced);
    EXPECT_EQ(value.value().value<QColor>(), QColor(Qt::white));
    EXPECT_FALSE(value.animating());
  }
}

TEST(MotionTest, RetargetingMidFlightStartsFromTheShownValue) {
  AnimatedValue value(0.0);
  value.setTarget(100.0, Motion::screen());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return value.toDouble() > 10; }, 2000));
  // Nothing runs between this read and the new target, so the value shown must carry over
  // unchanged.
  const double shown = value.toDouble();
  value.setTarget(0.0, Motion::screen());
  EXPECT_NEAR(value.toDouble(), shown, 1e-9);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return value.toDouble() == 0.0; }, 2000));
}

namespace {

// A critically damped spring integrated step by step, its target switching at `switchAt`.
double simulatedSpring(double response, double from, double first, double second, double switchAt, double until) {
  const double w = 2 * M_PI / response;
  const double dt = 1e-5;
  double x = from, v = 0;
  for (double t = 0; t < until; t += dt) {
    const double target = t < switchAt ? first : second;
    v += (-w * w * (x - target) - 2 * w * v) * dt;
    x += v * dt;
  }
  return x;
}

}

TEST(MotionTest, AReAimedSpringCarriesItsStateTowardsTheNewTarget) {
  // From 0 towards 100, re-aimed at 0 after 60 ms: the sum of the two glides is
  // the spring that kept going.
  const MotionPreset& preset = Motion::dock();
  const double duration = preset.milliseconds() / 1000.0;
  Glide glide;
  // A glide holds the distance still to go: value minus target, here 0 - 100. The shown value is
  // therefore 100 + offset until the target changes.
  glide.add({-100}, 0, preset);
  const double switchAt = 0.06;
  EXPECT_NEAR(100 + glide.offset(0.03)[0], simulatedSpring(preset.response, 0, 100, 0, switchAt, 0.03), 0.3);
  // The new target is 100 lower, so the distance to it grows by 100 at this moment. Adding that as
  // a second glide keeps the value continuous, and as the target is now 0, the summed offset is
  // the value itself.
  glide.add({100}, switchAt, preset);
  for (double t : {0.06, 0.08, 0.12, 0.2, 0.3}) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(glide.offset(t)[0], simulatedSpring(preset.response, 0, 100, 0, switchAt, t), 0.3);
  }
  EXPECT_NEAR(glide.end(), switchAt + duration, 1e-9);
  EXPECT_EQ(glide.offset(glide.end())[0], 0.0);
  // By this time the first glide, begun at 0, is over, while the second lasts until 0.06 s later.
  // Rebasing then makes the moment of the switch the new zero, so the end moves from 0.06 +
  // duration to duration.
  glide.prune(duration);
  glide.rebase(switchAt);
  EXPECT_NEAR(glide.end(), duration, 1e-9);
}

TEST(MotionTest, AReAimedAnimatedSpringKeepsItsSpeedAndACurveStartsAfresh) {
  const struct {
    const char* name;
    const MotionPreset& preset;
    bool keepsSpeed;
  } rows[] = {{"swap", Motion::swap(), true}, {"dock", Motion::dock(), true}, {"enter", Motion::enter(), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    AnimatedValue value(0.0);
    value.setTarget(100.0, row.preset);
    QVariantAnimation* running = value.animation();
    ASSERT_TRUE(running);
    // Paused, the animation moves only through setCurrentTime, so the result does not depend on
    // how fast the machine is.
    running->pause();
    running->setCurrentTime(39);
    const double before = value.toDouble();
    running->setCurrentTime(40);
    const double at = value.toDouble();
    // The change over one millisecond, from 39 to 40. The step after re-aiming is also one
    // millisecond, so the two compare directly.
    const double speed = at - before;
    ASSERT_GT(speed, 0);
    value.setTarget(0.0, row.preset);
    EXPECT_NEAR(value.toDouble(), at, 1e-9);
    // Fetched again, as the pointer from before setTarget may no longer be the running animation.
    running = value.animation();
    ASSERT_TRUE(running);
    running->pause();
    running->setCurrentTime(1);
    const double after = value.toDouble() - at;
    if (row.keepsSpeed) EXPECT_NEAR(after, speed, 0.1 * speed);  // still heading up at the speed it had
    else EXPECT_LT(after, 0);                                     // turns back at once
    running->setCurrentTime(running->duration());
    EXPECT_EQ(value.toDouble(), 0.0);
    EXPECT_FALSE(value.animation());
  }
  // A rectangle glides in each of its numbers.
  AnimatedValue rect(QVariant::fromValue(QRectF(0, 0, 10, 10)));
  rect.setTarget(QRectF(100, 0, 10, 10), Motion::swap());
  ASSERT_TRUE(rect.animation());
  rect.animation()->pause();
  rect.animation()->setCurrentTime(rect.animation()->duration() / 2);
  EXPECT_GT(rect.value().toRectF().x(), 50);
  // Width starts and ends at 10, so it must hold still while x travels.
  EXPECT_EQ(rect.value().toRectF().width(), 10);
}
