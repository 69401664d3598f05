#include "Components/Fade.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QWidget>

TEST(FadeTest, RunsAfterItsDelayAndLeavesNoEffectBehind) {
  QWidget widget;
  widget.show();
  Fade::in(&widget, Motion::enter(), 80);
  ASSERT_TRUE(Fade::running(&widget));
  auto* effect = static_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
  EXPECT_EQ(effect->opacity(), 0);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !Fade::running(&widget); }, 2000));
  EXPECT_EQ(widget.graphicsEffect(), nullptr);

  Motion::setReducesMotion(true);
  Fade::in(&widget, Motion::enter());
  EXPECT_FALSE(Fade::running(&widget));
  Motion::setReducesMotion(false);
}
