/*
 * Checks that a FrameTicker runs while it is active and its widget is visible, and stops when
 * either ends. The steady clock is replaced by a local variable, so tick times can be compared
 * exactly; the replacement must be cleared before that variable goes away.
 */
#include "Components/FrameClock.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

TEST(FrameTickerTest, TicksWithTheSteadyClockOnlyWhileItsWidgetShows) {
  double fake = 100;
  FrameClock::setSteadyClockForTesting([&] { return fake; });
  QWidget window;
  auto* widget = new QWidget(&window);
  std::vector<double> ticks;
  FrameTicker ticker(widget, 0, [&](double t) {
    ticks.push_back(t);
    // Moves the clock on after the tick is recorded: the first tick sees 100, the second 100.5.
    fake += 0.5;
  });
  EXPECT_FALSE(ticker.running());

  window.show();
  EXPECT_TRUE(ticker.running());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return ticks.size() >= 2; }, 2000));
  EXPECT_EQ(ticks[0], 100);
  EXPECT_EQ(ticks[1], 100.5);

  // Hiding an ancestor stops it, as does switching it off while shown.
  window.hide();
  EXPECT_FALSE(ticker.running());
  window.show();
  EXPECT_TRUE(ticker.running());
  ticker.setActive(false);
  EXPECT_FALSE(ticker.running());
  ticker.setActive(true);
  EXPECT_TRUE(ticker.running());
  widget->hide();
  EXPECT_FALSE(ticker.running());
  FrameClock::setSteadyClockForTesting({});
}
