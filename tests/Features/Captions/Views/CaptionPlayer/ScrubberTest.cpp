#include "Features/Captions/Views/CaptionPlayer/Scrubber.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

struct Report {
  double position;
  bool final;
  bool operator==(const Report&) const = default;
};

TEST(ScrubberTest, ShownFractionFollowsTheDragElseTheValue) {
  struct Row {
    std::optional<double> dragging;
    double value, total, fraction;
  };
  const Row rows[] = {
      {std::nullopt, 10, 40, 0.25}, {30.0, 10, 40, 0.75}, {std::nullopt, 50, 40, 1},
      {std::nullopt, -5, 40, 0},    {std::nullopt, 10, 0, 0}, {std::nullopt, std::numeric_limits<double>::quiet_NaN(), 40, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fraction);
    EXPECT_EQ(Scrubber::fraction(row.dragging, row.value, row.total), row.fraction);
  }
}

TEST(ScrubberTest, ClickAtAQuarterReportsLiveThenFinalAndDragsStayInside) {
  std::vector<Report> reports;
  Scrubber bar([&](double p, bool final) { reports.push_back({p, final}); });
  bar.resize(400, 20);
  bar.setTotal(40);
  bar.setValue(3);
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_EQ(bar.dragging(), 10.0);
  bar.setValue(20);  // the player moving meanwhile does not move the bar
  EXPECT_EQ(Scrubber::fraction(bar.dragging(), bar.value(), bar.total()), 0.25);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 10));
  EXPECT_EQ(reports, (std::vector<Report>{{10, false}, {10, true}}));
  EXPECT_FALSE(bar.dragging());

  reports.clear();
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(200, 10));
  QTest::mouseMove(&bar, QPoint(-50, 10));
  QTest::mouseMove(&bar, QPoint(900, 10));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(900, 10));
  EXPECT_EQ(reports, (std::vector<Report>{{20, false}, {0, false}, {40, false}, {40, true}}));

  reports.clear();
  bar.setTotal(0);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(300, 10));
  EXPECT_EQ(reports, (std::vector<Report>{{0, false}, {0, true}}));
}

TEST(ScrubberTest, AccessibilityReadsTheClockAndAdjustsByFiveSeconds) {
  std::vector<Report> reports;
  Scrubber bar([&](double p, bool final) { reports.push_back({p, final}); });
  bar.setTotal(60);
  bar.setValue(58);
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&bar);
  ASSERT_TRUE(access);
  EXPECT_EQ(access->text(QAccessible::Name), "Playback position");
  EXPECT_EQ(access->text(QAccessible::Value), "0:58");
  access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(reports, (std::vector<Report>{{63, true}, {53, true}}));
}

}
