/*
 * Pins the slider's arithmetic first and its widget behaviour second. The static functions turn a
 * pointer position or an accessibility step into a value: the offset along the track becomes a
 * fraction, the fraction a value in the range, and that value is snapped to the step. The fixture
 * then drives a real widget whose owner records each reported value and hands it back through
 * setValue, as the readout after a drag shows.
 */
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Range = TessikSlider::Range;

struct ResolveCase {
  const char* name;
  double x;
  double width;
  Range range;
  double step;
  double expected;
};

TEST(TessikSliderTest, ResolveMapsPointerToSteppedValue) {
  // The usable travel is the width less 7 at each end, so x = 107 on 214 points gives (107 - 7) /
  // 200 = 0.5, and 0.2 + 0.5 * 2.8 = 1.6. A third of the way from -60 to -20 is -46.67, which step
  // 1 turns into -47. On the 10-point track the travel would be negative; the 5 expected for x =
  // 7.5 comes from a divisor of 1.
  const std::vector<ResolveCase> cases = {
      {"middle of a 214 pt track", 107, 214, {0.2, 3}, 0.05, 1.6},
      {"leading edge", 0, 214, {0.2, 3}, 0.05, 0.2},
      {"far past the end", 5000, 214, {0.2, 3}, 0.05, 3},
      {"negative range, leading edge", 7, 214, {-60, -20}, 1, -60},
      {"negative range, trailing edge", 207, 214, {-60, -20}, 1, -20},
      {"negative range, a third in", 7 + 200.0 / 3, 214, {-60, -20}, 1, -47},
      {"seven tenths stays 0.7", 7 + 0.7 * 200, 214, {0, 1}, 0.1, 0.7},
      {"narrow track does not divide", 7.5, 10, {0, 10}, 0, 5},
      {"narrow track clamps the offset", 30, 10, {0, 10}, 0, 10},
      {"empty range reports its bound", 150, 214, {2, 2}, 0.1, 2},
      {"left of the track", -40, 214, {0, 1}, 0.01, 0},
      {"step zero keeps the raw value", 57, 214, {0, 1}, 0, 0.25},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const double value = TessikSlider::resolve(c.x, c.width, c.range, c.step);
    EXPECT_EQ(value, c.expected);
  }
}

TEST(TessikSliderTest, ResolvedValuesAreExactStepMultiples) {
  // The displayed text and preset matching compare values exactly.
  for (int i = 0; i <= 200; ++i) {
    const double x = 7 + i;
    const double value = TessikSlider::resolve(x, 214, {0, 2}, 0.1);
    SCOPED_TRACE(x);
    // A whole number divided by 10 gives the double nearest to the decimal. Multiplying by the
    // step does not: 7 * 0.1 is 0.7000000000000001.
    EXPECT_EQ(value, std::round(value * 10) / 10);
    EXPECT_EQ(QString::number(value), QString::number(std::round(value * 10) / 10, 'g', 15));
  }
  EXPECT_EQ(TessikSlider::snap(0.7000000000000001, 0.1), 0.7);
  EXPECT_EQ(TessikSlider::snap(0.35, 0.05), 0.35);
  // Halves go away from zero: -2.5 steps become -3, and 7 / 2 = 3.5 steps become 4, hence 8 below.
  EXPECT_EQ(TessikSlider::snap(-2.5, 1), -3);
  EXPECT_EQ(TessikSlider::snap(7, 2), 8);
}

TEST(TessikSliderTest, IntegerFormatRoundsHalvesAwayFromZero) {
  // The -0.4 row must read "0", without the sign that a rounded negative zero would keep.
  const std::vector<std::pair<double, const char*>> cases = {
      {-35.4, "-35"}, {2.5, "3"}, {-2.5, "-3"}, {-0.4, "0"}, {1234567, "1234567"}, {0, "0"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(TessikSlider::integerFormat(value), QString::fromUtf8(text));
  }
  // Values no owner passes still give some text.
  EXPECT_FALSE(TessikSlider::integerFormat(std::numeric_limits<double>::quiet_NaN()).isEmpty());
  // Far beyond the 64-bit range, where converting a double to an integer type would be undefined
  // behaviour.
  EXPECT_FALSE(TessikSlider::integerFormat(1e300).isEmpty());
  EXPECT_FALSE(TessikSlider::integerFormat(-std::numeric_limits<double>::infinity()).isEmpty());
}

TEST(TessikSliderTest, AccessibilityAdjustsByStepOrTwentieth) {
  struct Case {
    const char* name;
    double value;
    int direction;
    Range range;
    double step;
    double expected;
  };
  // With no step the move is a twentieth of the range: 40 / 20 = 2, so 10 becomes 12, while 39
  // would reach 41 and is held at 40.
  const std::vector<Case> cases = {
      {"step zero adds a twentieth", 10, 1, {0, 40}, 0, 12},
      {"stops at the upper bound", 39, 1, {0, 40}, 0, 40},
      {"step 0.1 stays on the grid", 0.6, 1, {0, 1}, 0.1, 0.7},
      {"decrement stops at the lower bound", -59.5, -1, {-60, -20}, 1, -60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TessikSlider::adjusted(c.value, c.direction, c.range, c.step), c.expected);
  }
}

class SliderWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The callback reaches the slider through the member, so it can run only after make_unique has
    // returned and the member is set.
    slider = std::make_unique<TessikSlider>("Size", 0.5, Range{0, 1}, 0.01, nullptr, [this](double v) {
      reported.push_back(v);
      slider->setValue(v);
    });
    slider->resize(268, 22);  // a 214 pt track
    slider->show();
  }

  std::unique_ptr<TessikSlider> slider;
  std::vector<double> reported;
};

TEST_F(SliderWidgetTest, DragReportsEachMoveBetweenBeganAndEnded) {
  QSignalSpy began(slider.get(), &TessikSlider::began);
  QSignalSpy ended(slider.get(), &TessikSlider::ended);
  ASSERT_EQ(slider->trackRect().width(), 214);
  QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(7, 11));
  EXPECT_TRUE(slider->dragging());
  QTest::mouseMove(slider.get(), QPoint(107, 11));
  QTest::mouseMove(slider.get(), QPoint(207, 11));
  QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(207, 11));
  // The press at 7 already reports 0, the moves to 107 and 207 report 0.5 and 1, and the release
  // adds no fourth value.
  EXPECT_EQ(reported, (std::vector<double>{0, 0.5, 1}));
  EXPECT_EQ(began.count(), 1);
  EXPECT_EQ(ended.count(), 1);
  EXPECT_FALSE(slider->dragging());
  EXPECT_EQ(slider->readout(), "1");
}

TEST_F(SliderWidgetTest, OutOfRangeValueDrawsClampedAndReadsUnclamped) {
  slider->setValue(-3.2);
  // Only the drawing is clamped: the thumb stops at the track's end while the readout still
  // follows -3.2.
  EXPECT_EQ(slider->thumbRect().left(), 0);
  EXPECT_EQ(slider->readout(), "-3");
  slider->setValue(7);
  EXPECT_EQ(slider->thumbRect().right(), slider->trackRect().right());
}

TEST_F(SliderWidgetTest, AccessibleActionsReachTheOwner) {
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(slider.get());
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), "Size");
  EXPECT_EQ(access->text(QAccessible::Value), "1");  // 0.5 rounds away from zero
  ASSERT_NE(access->actionInterface(), nullptr);
  access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // One step of 0.01 on top of 0.5, sent through the same callback as a drag.
  EXPECT_EQ(reported, (std::vector<double>{0.51}));
}

}
