/*
 * Runs Fade on real widgets while the event loop turns: a delayed fade-in first, then a bar in a
 * column hidden through setShown as a plain fade, as one called off halfway, and with motion
 * reduced. Motion's reduced setting outlives a test, so both tests switch it off again at the end;
 * left on, it would make later fades finish at once.
 */
#include "Components/Fade.h"
#include "Components/Transition.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

TEST(FadeTest, RunsAfterItsDelayAndLeavesNoEffectBehind) {
  QWidget widget;
  widget.show();
  Fade::in(&widget, Motion::enter(), 80);
  ASSERT_TRUE(Fade::running(&widget));
  auto* effect = static_cast<FadeEffect*>(widget.graphicsEffect());
  // The effect is in place as soon as in() returns, at opacity 0, so the widget doesn't flash up
  // during the delay of 80.
  EXPECT_EQ(effect->opacity(), 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !Fade::running(&widget); }, 2000));
  EXPECT_EQ(widget.graphicsEffect(), nullptr);

  Motion::setReducesMotion(true);
  Fade::in(&widget, Motion::enter());
  EXPECT_FALSE(Fade::running(&widget));
  Motion::setReducesMotion(false);
}

TEST(FadeTest, LeavingKeepsItsPlaceTakesNoInputAndHidesAtTheEnd) {
  struct Row {
    const char* name;
    bool reduced;
    bool showAgain;  // shown again while it fades
  };
  for (const Row& row : {Row{"fades", false, false}, Row{"called off", false, true}, Row{"reduced", true, false}}) {
    SCOPED_TRACE(row.name);
    Motion::setReducesMotion(row.reduced);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* bar = new QWidget;
    bar->setFixedHeight(30);
    auto* below = new QWidget;
    below->setFixedHeight(30);
    column->addWidget(bar);
    column->addWidget(below);
    host.show();
    QCoreApplication::processEvents();
    // The reference for the check made during the fade, read once the layout has placed both rows.
    const int belowAt = below->y();

    Fade::setShown(bar, false);
    if (row.reduced) {
      EXPECT_TRUE(bar->isHidden());
      // With motion reduced the bar is hidden at once, so there is no fade left to follow.
      continue;
    }
    ASSERT_TRUE(Fade::leaving(bar));
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCoreApplication::processEvents();
    EXPECT_EQ(below->y(), belowAt);  // nothing closes up while it fades
    Fade::setShown(bar, false);      // asked again: the same fade goes on
    if (row.showAgain) {
      Fade::setShown(bar, true);
      EXPECT_FALSE(Fade::running(bar));
      EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
      // Waits past the full length of the exit fade: if the called-off fade were still going on
      // unseen, it would have hidden the bar by now.
      QTest::qWait(Motion::exit().milliseconds() + 50);
      EXPECT_TRUE(bar->isVisible());
      continue;
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bar->isHidden(); }, 2000));
    EXPECT_EQ(bar->graphicsEffect(), nullptr);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
  }
  Motion::setReducesMotion(false);
}
