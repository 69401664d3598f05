/*
 * Checks the easing curve editor in two layers. The static functions, which map between view
 * points and curve values, find and move handles and time the preview, are tested with plain
 * numbers. The widget tests then send mouse events to a shown editor whose clock is a test
 * variable, and collect the curves it reports; each reported curve is handed back through
 * setHandles, so the next event starts from it.
 */
#include "Features/Captions/Views/EasingEditor/EasingEditor.h"

#include "Components/FrameClock.h"
#include "Core/Motion.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <memory>
#include <vector>

namespace {

const QSizeF view(300, 164);

TEST(EasingEditorTest, ViewPointsAndCurvePointsMapBothWays) {
  EXPECT_EQ(EasingEditor::plotRect(view), QRectF(14, 14, 272, 136));
  // The inset is 14 on each side, leaving 272 by 136. x is (150 - 14) / 272 = 0.5, and y runs from
  // 1.6 at the top to -0.4 at the bottom: 1.6 - 2 * 36 / 136 = 1.0706, which comes back as 1.07.
  EXPECT_EQ(EasingEditor::valueAt({150, 50}, view), (EasingEditor::CurvePoint{0.5, 1.07}));
  const QPointF knob0 = EasingEditor::viewPoint({0.33, 1}, view);
  const QPointF knob1 = EasingEditor::viewPoint({0.68, 1}, view);
  EXPECT_NEAR(knob0.x(), 103.76, 1e-9);
  EXPECT_NEAR(knob0.y(), 54.8, 1e-9);
  EXPECT_NEAR(knob1.x(), 198.96, 1e-9);
  // Value 1 lies 30 % and value 0 lies 80 % down the plot.
  EXPECT_NEAR(EasingEditor::viewPoint({0, 0}, view).y(), 14 + 0.8 * 136, 1e-9);
  for (double x : {0.0, 0.25, 0.5, 1.0})
    for (double y : {-0.4, 0.0, 0.75, 1.6}) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(EasingEditor::valueAt(EasingEditor::viewPoint({x, y}, view), view), (EasingEditor::CurvePoint{x, y}));
    }
  // A view too small for the inset divides by one.
  EXPECT_EQ(EasingEditor::valueAt({20, 20}, QSizeF(20, 20)), (EasingEditor::CurvePoint{6, -10.4}));
}

TEST(EasingEditorTest, NearestHandleWithinReach) {
  const EasingCurve standard{0.33, 1, 0.68, 1};
  // Knob 0 is at (103.76, 54.8), about 7.9 from this point and so within the reach of 14.
  EXPECT_EQ(EasingEditor::handleNear(standard, {110, 50}, view, 14), 0);
  EXPECT_EQ(EasingEditor::handleNear(standard, {195, 58}, view, 14), 1);
  EXPECT_EQ(EasingEditor::handleNear(standard, {150, 140}, view, 14), std::nullopt);
  EXPECT_EQ(EasingEditor::handleNear(EasingCurve{0.5, 0.5, 0.5, 0.5}, {150, 82}, view, 14), 0);  // a tie
  EXPECT_EQ(EasingEditor::handleNear(std::nullopt, {110, 50}, view, 14), std::nullopt);
}

TEST(EasingEditorTest, DraggedHandlesStopAtTheirLimits) {
  const EasingCurve standard{0.33, 1, 0.68, 1};
  struct Case {
    const char* name;
    int handle;
    QPointF at;
    EasingCurve expected;
  };
  const std::vector<Case> cases = {
      {"inside", 0, {150, 50}, {0.5, 1.07, 0.68, 1}},
      {"past the left and top", 0, {-100, -100}, {0, 1.6, 0.68, 1}},
      {"past the right and bottom", 1, {900, 900}, {0.33, 1, 1, -0.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EasingEditor::dragged(standard, c.handle, c.at, view), c.expected);
  }
}

TEST(EasingEditorTest, DescribeAndRunTiming) {
  EXPECT_EQ(EasingEditor::describe({0.33, 1, 0.68, 1}), "0.33, 1.00, 0.68, 1.00");
  // A duration of 0 counts as 0.01 s, so 0.005 s is halfway.
  EXPECT_EQ(EasingEditor::runProgress(0.005, 0), 0.5);
  EXPECT_EQ(EasingEditor::runProgress(0.3, 0), 1);
  EXPECT_EQ(EasingEditor::runProgress(0.5, 1), 0.5);
  EXPECT_EQ(EasingEditor::runProgress(1.3, 1), 1);
  // After the end the run rests at 1 and then starts over: with a duration of 1 the period is 1.6
  // s, so 1.8 s is 0.2 into the second run.
  EXPECT_NEAR(EasingEditor::runProgress(1.8, 1), 0.2, 1e-9);
}

class EasingEditorWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    FrameClock::setSteadyClockForTesting([this] { return clock; });
    editor = std::make_unique<EasingEditor>(
        EasingCurve{0.33, 1, 0.68, 1}, 1.0, [](double t) { return t; },
        [this](const EasingCurve& c) {
          reported.push_back(c);
          editor->setHandles(c);
        });
    editor->resize(300, 164);
    editor->show();
  }
  void TearDown() override {
    // Both settings are static and would carry over into later tests; the clock function also
    // captures this fixture.
    FrameClock::setSteadyClockForTesting({});
    Motion::setReducesMotion(false);
  }

  double clock = 100;
  std::unique_ptr<EasingEditor> editor;
  std::vector<EasingCurve> reported;
};

TEST_F(EasingEditorWidgetTest, DragFarFromBothKnobsMovesTheNearerOne) {
  // The press is about 108 from knob 1 and 174 from knob 0, so it takes knob 1.
  QTest::mousePress(editor.get(), Qt::LeftButton, {}, QPoint(250, 150));
  QTest::mouseMove(editor.get(), QPoint(150, 50));
  QTest::mouseRelease(editor.get(), Qt::LeftButton, {}, QPoint(150, 50));
  // The release at the same point adds no third report.
  ASSERT_EQ(reported.size(), 2u);
  // The first change already jumps the knob to the pointer's point.
  EXPECT_EQ(reported[0], (EasingCurve{0.33, 1, 0.87, -0.4}));
  EXPECT_EQ(reported[1], (EasingCurve{0.33, 1, 0.5, 1.07}));
  EXPECT_EQ(editor->draggingHandle(), std::nullopt);
}

TEST_F(EasingEditorWidgetTest, HoverRunsThePreviewUnlessDraggingOrReduced) {
  QTest::mouseMove(editor.get(), QPoint(110, 50));
  EXPECT_EQ(editor->hoveredHandle(), 0);
  ASSERT_TRUE(editor->previewing());
  EXPECT_EQ(editor->progressAt(clock + 0.5), 0.5);
  QTest::mousePress(editor.get(), Qt::LeftButton, {}, QPoint(110, 50));
  EXPECT_FALSE(editor->previewing());
  QTest::mouseRelease(editor.get(), Qt::LeftButton, {}, QPoint(110, 50));
  EXPECT_TRUE(editor->previewing());
  Motion::setReducesMotion(true);
  EXPECT_FALSE(editor->previewing());
  Motion::setReducesMotion(false);
  // Leaving ends the run; a new hover starts again from 0.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(editor.get(), &leave);
  EXPECT_FALSE(editor->previewing());
  clock = 107.3;
  // Away from both knobs the hover still starts a run; only hoveredHandle stays empty.
  QTest::mouseMove(editor.get(), QPoint(40, 120));
  EXPECT_EQ(editor->hoverStart(), 107.3);
  EXPECT_EQ(editor->progressAt(clock), 0);
  EXPECT_EQ(editor->hoveredHandle(), std::nullopt);
}

TEST_F(EasingEditorWidgetTest, WithoutHandlesDragsDoNothingAndTheValueIsEmpty) {
  editor->setHandles(std::nullopt);
  QTest::mousePress(editor.get(), Qt::LeftButton, {}, QPoint(110, 50));
  QTest::mouseMove(editor.get(), QPoint(150, 60));
  QTest::mouseRelease(editor.get(), Qt::LeftButton, {}, QPoint(150, 60));
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(editor->hoveredHandle(), std::nullopt);
  // Without handles the hover still runs the preview; the easing function was passed in on its
  // own.
  EXPECT_TRUE(editor->previewing());
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(editor.get());
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->text(QAccessible::Name), "Easing curve");
  EXPECT_EQ(access->text(QAccessible::Value), "");
  editor->setHandles(EasingCurve{0.33, 1, 0.68, 1});
  EXPECT_EQ(access->text(QAccessible::Value), "0.33, 1.00, 0.68, 1.00");
}

}
