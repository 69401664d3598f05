/*
 * Checks a pill that holds two buttons around a text value. The owner passes two flags and two
 * callbacks, and both the mouse and the accessibility actions must reach a callback exactly when
 * its flag allows it. A second test pins the geometry: the value column is 40 wide for short text
 * and widens for long text.
 */
#include "Features/Captions/Views/CaptionControls/StepperPill.h"

#include "Components/TessikIconButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

namespace {

TEST(StepperPillTest, EachEndActsOnlyWhileItsOwnerAllowsIt) {
  struct Case {
    bool canDecrease;
    bool canIncrease;
  };
  for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "decrease " << c.canDecrease << ", increase " << c.canIncrease);
    int less = 0, more = 0;
    StepperPill pill("Lines", "2", c.canDecrease, c.canIncrease, [&] { ++less; }, [&] { ++more; });
    pill.show();
    QTest::mouseClick(pill.minusButton(), Qt::LeftButton);
    QTest::mouseClick(pill.plusButton(), Qt::LeftButton);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&pill);
    ASSERT_NE(access, nullptr);
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    // One mouse click and one accessible action make two calls when the end is allowed; a disabled
    // end must ignore both.
    EXPECT_EQ(less, c.canDecrease ? 2 : 0);
    EXPECT_EQ(more, c.canIncrease ? 2 : 0);
    EXPECT_EQ(pill.minusButton()->isEnabled(), c.canDecrease);
    EXPECT_EQ(pill.plusButton()->isEnabled(), c.canIncrease);
    EXPECT_EQ(access->text(QAccessible::Value), "2");
  }
}

TEST(StepperPillTest, ValueColumnGrowsWithTheTextButNeverBelowForty) {
  StepperPill pill("Words", "4", true, true, {}, {});
  EXPECT_EQ(pill.valueRect().width(), 40);
  // The two 28-wide buttons, the 40 column and 1 on each side give 98 by 30.
  EXPECT_EQ(pill.sizeHint(), QSize(1 + 28 + 40 + 28 + 1, 30));
  pill.setValue("1,000,000 words");
  EXPECT_GT(pill.valueRect().width(), 40);
  EXPECT_EQ(pill.plusButton()->toolTip(), "More");
  EXPECT_EQ(pill.minusButton()->toolTip(), "Less");
}

}
