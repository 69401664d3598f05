/*
 * Tests the pad for placing captions, first its static geometry and rounding, then a live widget
 * in a window. Positions are fractions of the frame kept between 0.05 and 0.95, and mouse, arrow
 * keys and accessibility actions all report new ones through a single callback. The fixture
 * records each report and hands it back to the pad, so the next step starts from the new position.
 * The widget tests need an active window, since keyboard focus and the static focused flag depend
 * on it.
 */
#include "Features/Captions/Views/StylePanel/PositionPad.h"

#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(PositionPadTest, PadAndBarSizesFollowTheFrame) {
  struct Case {
    const char* name;
    double aspect;
    double width;
    double bar;
  };
  // The width is 84 times the aspect, held between 48 and 200: 16:9 gives 149.333, 9:16 gives
  // 47.25 and is raised to 48, and 4 gives 336 and is cut to 200. The bar takes 0.42 of the width,
  // so 149.333 becomes 62.72.
  const std::vector<Case> cases = {
      {"16:9", 16.0 / 9, 149.333, 62.72},
      {"9:16", 9.0 / 16, 48, 20.16},
      {"1:1", 1, 84, 35.28},
      {"very wide", 4, 200, 84},
      {"tiny bar raised to 18", 0.1, 48, 20.16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double width = PositionPad::padWidth(c.aspect);
    EXPECT_NEAR(width, c.width, 1e-3);
    EXPECT_NEAR(PositionPad::barWidth(width), c.bar, 1e-3);
  }
  // The narrowest pad still has a bar of 20.16, so the floor of 18 shows only with a smaller width
  // passed in directly: 30 * 0.42 is 12.6.
  EXPECT_EQ(PositionPad::barWidth(30), 18);
}

TEST(PositionPadTest, SnapKeepsTheRangeAndCatchesGuideLines) {
  // Values near 0.2, 0.5 and 0.8 are pulled onto them. A distance of 0.03 still catches, as 0.53
  // becomes 0.5, while 0.536 is too far and stays. Values outside the range end at 0.05 or 0.95.
  const std::vector<std::pair<double, double>> cases = {
      {0.53, 0.5}, {0.536, 0.536}, {0.182, 0.2}, {-0.3, 0.05}, {1.4, 0.95}, {0.77, 0.8}, {0.84, 0.84}, {0.35, 0.35},
  };
  for (const auto& [raw, stored] : cases) {
    SCOPED_TRACE(raw);
    EXPECT_DOUBLE_EQ(PositionPad::snap(raw), stored);
  }
}

TEST(PositionPadTest, BarNeverLeavesThePad) {
  const double width = PositionPad::padWidth(16.0 / 9);
  // Centred at 0.05 the bar would start left of the pad, since 0.05 * 149.333 is about 7.5 and
  // half the bar is about 31.4. It is moved inward until its edge touches.
  EXPECT_EQ(PositionPad::barRect(0.05, 0.5, width).left(), 0);
  EXPECT_DOUBLE_EQ(PositionPad::barRect(0.95, 0.5, width).right(), width);
  EXPECT_EQ(PositionPad::barRect(0.5, 0, width).top(), 0);
  EXPECT_EQ(PositionPad::barRect(0.5, 1, width).bottom(), 84);
  EXPECT_DOUBLE_EQ(PositionPad::barRect(0.5, 0.5, width).center().x(), width / 2);
}

TEST(PositionPadTest, AccessibleValueRoundsHalvesUp) {
  EXPECT_EQ(PositionPad::accessibleValue(0.5, 0.85), "Horizontal 50%, vertical 85%");
  // 0.125 is exact in binary, so 12.5 is a true half, and rounding halves to even would give 12
  // here.
  EXPECT_EQ(PositionPad::accessibleValue(0.125, 0.05), "Horizontal 13%, vertical 5%");
}

class PositionPadWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    // The callback passes the position back to the pad, as an owner keeping the value would. The
    // actions test counts on this when it moves twice in a row.
    pad = new PositionPad(0.5, 0.72, 16.0 / 9, {}, [this](double x, double y) {
      reported.emplace_back(x, y);
      pad->setPosition(x, y);
    });
    other = new QLineEdit;
    layout->addWidget(pad);
    layout->addWidget(other);
    window->show();
    window->activateWindow();
    // A window that is not active cannot give its controls keyboard focus, so the wait below would
    // fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The window gives its first control focus; start from the other one.
    other->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return other->hasFocus(); }, 2000));
  }
  // The flag is static and outlives the pad, so it is cleared to keep one test from affecting the
  // next.
  void TearDown() override { PositionPad::focused = false; }

  // Owns the pad and the line edit, which become its children through the layout. The plain
  // pointers below must not be deleted.
  std::unique_ptr<QWidget> window;
  PositionPad* pad = nullptr;
  QLineEdit* other = nullptr;
  std::vector<std::pair<double, double>> reported;
};

TEST_F(PositionPadWidgetTest, DragReportsSnappedPositions) {
  const double width = PositionPad::padWidth(16.0 / 9);
  // The press lands at x 79 of 149.333, about 0.529, which snaps to 0.5, and y 42 is half of the
  // height of 84.
  QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(static_cast<int>(0.53 * width), 42));
  EXPECT_TRUE(pad->dragging());
  // The drag goes on outside the pad: x is below zero and becomes 0.05, and 90 of 84 is above one
  // and becomes 0.95.
  QTest::mouseMove(pad, QPoint(-30, 90));
  QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(-30, 90));
  // Press and move report once each. The release at the same point adds nothing.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::make_pair(0.5, 0.5));
  EXPECT_EQ(reported[1].first, 0.05);
  EXPECT_EQ(reported[1].second, 0.95);
  EXPECT_FALSE(pad->dragging());
}

TEST_F(PositionPadWidgetTest, ArrowKeysStepAndShiftStepsFurther) {
  pad->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return pad->hasFocus(); }, 2000));
  struct Case {
    double x, y;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    double expectedX, expectedY;
  };
  // A step is 0.02, or 0.1 with Shift, and the result is held to the range: 0.9 + 0.1 ends at
  // 0.95. Steps do not catch guide lines, or 0.52 would fall back to 0.5 and the key could not
  // leave the line.
  const std::vector<Case> cases = {
      {0.5, 0.5, Qt::Key_Right, Qt::NoModifier, 0.52, 0.5},
      {0.9, 0.5, Qt::Key_Right, Qt::ShiftModifier, 0.95, 0.5},
      {0.05, 0.5, Qt::Key_Left, Qt::NoModifier, 0.05, 0.5},
      {0.5, 0.5, Qt::Key_Up, Qt::ShiftModifier, 0.5, 0.4},
      {0.5, 0.94, Qt::Key_Down, Qt::NoModifier, 0.5, 0.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " key " << c.key);
    pad->setPosition(c.x, c.y);
    // Cleared for each case, so that the count below covers this key press alone. A press at the
    // limit still reports once, with the position unchanged.
    reported.clear();
    QTest::keyClick(pad, c.key, c.modifiers);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_DOUBLE_EQ(reported[0].first, c.expectedX);
    EXPECT_DOUBLE_EQ(reported[0].second, c.expectedY);
  }
}

TEST_F(PositionPadWidgetTest, FocusedFlagFollowsFocusAndClosing) {
  EXPECT_FALSE(PositionPad::focused);
  pad->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return pad->hasFocus(); }, 2000));
  EXPECT_TRUE(PositionPad::focused);
  other->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return other->hasFocus(); }, 2000));
  EXPECT_FALSE(PositionPad::focused);
  pad->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return pad->hasFocus(); }, 2000));
  // Hiding the pad while it has focus must clear the flag too, not only a move of focus to another
  // control.
  pad->hide();
  EXPECT_FALSE(PositionPad::focused);
}

TEST_F(PositionPadWidgetTest, AccessibleActionsMoveByFiveHundredths) {
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(pad);
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), "Position");
  EXPECT_EQ(access->text(QAccessible::Value), "Horizontal 50%, vertical 72%");
  const QStringList actions = access->actionInterface()->actionNames();
  for (const char* name : {"Move left", "Move right", "Move up", "Move down"}) EXPECT_TRUE(actions.contains(name));
  access->actionInterface()->doAction("Move left");
  // Increase acts on the vertical position and moves the bar down, from 0.72 to 0.77. That value
  // is not pulled to 0.8, although snap would do so.
  access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  // Starts close to the edge, so that 0.94 + 0.05 has to stop at 0.95.
  pad->setPosition(0.94, 0.5);
  access->actionInterface()->doAction("Move right");
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_DOUBLE_EQ(reported[0].first, 0.45);
  EXPECT_DOUBLE_EQ(reported[1].second, 0.77);
  EXPECT_DOUBLE_EQ(reported[2].first, 0.95);
}

}
