/*
 * Checks the playback bar from its arithmetic up to its painted pixels. A press or move turns the
 * pointer's place on the track into a position and reports it as live, and the release reports it
 * once more as final. While a drag lasts, its position is shown instead of the player's value, so
 * the knob does not jump back. The bar does not store what it reports; that is left to its owner.
 */
#include "Features/Captions/Views/CaptionPlayer/Scrubber.h"

#include "Support/Gallery.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// The track starts knobRoom inside the widget, so a track position has to be shifted by that much;
// 10 is the middle of the 20-high bar.
QPoint onTrack(int x) { return QPoint(x + int(Scrubber::knobRoom), 10); }

// One call of the bar's callback. The flag is false while a drag goes on and true for its release
// or for an accessible step.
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
  // A drag overrides the value: 30 / 40 gives 0.75 although the value is 10. Results stay within 0
  // to 1, and a zero total or a NaN value gives 0, which can still be drawn.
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
  bar.resize(400 + 2 * int(Scrubber::knobRoom), 20);  // a 400 pt track
  bar.setTotal(40);
  bar.setValue(3);
  QTest::mousePress(&bar, Qt::LeftButton, {}, onTrack(100));
  EXPECT_EQ(bar.dragging(), 10.0);
  bar.setValue(20);  // the player moving meanwhile does not move the bar
  EXPECT_EQ(Scrubber::fraction(bar.dragging(), bar.value(), bar.total()), 0.25);
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, onTrack(100));
  EXPECT_EQ(reports, (std::vector<Report>{{10, false}, {10, true}}));
  EXPECT_FALSE(bar.dragging());

  reports.clear();
  QTest::mousePress(&bar, Qt::LeftButton, {}, onTrack(200));
  QTest::mouseMove(&bar, onTrack(-50));
  QTest::mouseMove(&bar, onTrack(900));
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, onTrack(900));
  // Places off the track are held at 0 and 40, and the release repeats the last position as final.
  EXPECT_EQ(reports, (std::vector<Report>{{20, false}, {0, false}, {40, false}, {40, true}}));

  reports.clear();
  bar.setTotal(0);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, onTrack(300));
  // With a total of zero a click still sends the live and the final report, both at 0.
  EXPECT_EQ(reports, (std::vector<Report>{{0, false}, {0, true}}));
}

TEST(ScrubberTest, KnobStaysWholeInsideTheBarAtBothEnds) {
  Scrubber bar([](double, bool) {});
  bar.resize(300, 20);
  bar.setTotal(40);
  // Keeps the pointer off the bar, so that the knob shows because of the drag and not because of
  // hovering.
  QCursor::setPos(-5000, -5000);
  bar.show();
  // A press shows the knob (dragging), held at each end in turn.
  QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(150, 10));
  // The knob may take a moment to show, so the test polls a pixel above the middle row at the
  // pressed x until it is bright.
  ASSERT_TRUE(QTest::qWaitFor([&] { return TestSupport::renderWidget(&bar).pixelColor(150, 4).lightness() > 200; }));
  for (const auto& [x, f] : {std::pair{-40, 0.0}, std::pair{400, 1.0}}) {
    SCOPED_TRACE(f);
    QTest::mouseMove(&bar, QPoint(x, 10));
    const QRectF knob = Scrubber::knob(bar.width(), bar.height(), f);
    EXPECT_TRUE(QRectF(bar.rect()).contains(knob)) << knob.left() << " " << knob.right();
    // The knob's centre marks the track's end.
    const QRectF track = Scrubber::track(bar.width(), bar.height());
    EXPECT_DOUBLE_EQ(knob.center().x(), f == 0 ? track.left() : track.right());
    // Drawn whole: its outermost columns carry ink at its middle row.
    const QImage picture = TestSupport::renderWidget(&bar);
    TestSupport::savePicture(picture, QStringLiteral("scrubber-knob-%1.png").arg(f == 0 ? "start" : "end"));
    // right() is an outer edge, so the last inked column lies just before it: an edge at 300 means
    // column 299, and one at 298.5 means column 298.
    const int edge = f == 0 ? int(knob.left()) : int(std::ceil(knob.right())) - 1;
    EXPECT_GT(picture.pixelColor(edge, 10).lightness(), 100) << edge;
  }
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(400, 10));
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
  // 58 + 5 = 63 passes the total of 60 and is reported unclamped. The second action gives 53
  // rather than 58, because nobody has stored the 63 in the bar.
  EXPECT_EQ(reports, (std::vector<Report>{{63, true}, {53, true}}));
}

}
