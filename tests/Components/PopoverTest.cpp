/*
 * Checks where a popover lands and what closes it. The first test passes plain rectangles to the
 * static place(); the later ones open a popover in a real window and read back its state and
 * geometry. PopoverWindow is the fixture for all of those but the last: its constructor ties the
 * anchor's click to open(), so a test opens the popover by clicking the anchor. The list behind
 * openPopovers() is static and so shared by the tests, which means that exact checks on it need
 * popovers from earlier tests to be gone.
 */
#include "Components/Popover.h"

#include "Support/Gallery.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Edge = Popover::Edge;
using Align = Popover::Align;

TEST(PopoverTest, PlacesOnThePreferredEdgeAndFlipsWhenThereIsNoRoom) {
  const QRect bounds(0, 0, 800, 600);
  // Each expected value holds the rectangle and the edge, so a card in the right place that
  // reports the wrong edge still fails. A sideways push keeps the edge: centred on x 780, a 200
  // wide card would span 680 to 880, so it moves back to 792 - 200 = 592 and stays at the bottom.
  const struct {
    const char* name;
    QRect anchor;
    QSize size;
    Edge preferred;
    Align align;
    Popover::Placement expected;
  } rows[] = {
      {"below, centred", {380, 20, 40, 32}, {200, 100}, Edge::bottom, Align::center, {{300, 58, 200, 100}, Edge::bottom}},
      {"below, start-aligned", {380, 20, 40, 32}, {200, 100}, Edge::bottom, Align::start, {{380, 58, 200, 100}, Edge::bottom}},
      {"below, end-aligned", {380, 20, 40, 32}, {200, 100}, Edge::bottom, Align::end, {{220, 58, 200, 100}, Edge::bottom}},
      {"no room below: above", {380, 540, 40, 32}, {200, 100}, Edge::bottom, Align::center, {{300, 434, 200, 100}, Edge::top}},
      {"no room above: below", {380, 20, 40, 32}, {200, 100}, Edge::top, Align::center, {{300, 58, 200, 100}, Edge::bottom}},
      // Too tall for either side: the roomier side, pushed back inside the margin.
      {"too tall", {380, 200, 40, 32}, {200, 500}, Edge::bottom, Align::center, {{300, 92, 200, 500}, Edge::bottom}},
      {"pushed in from the right edge", {770, 20, 20, 20}, {200, 100}, Edge::bottom, Align::center, {{592, 46, 200, 100}, Edge::bottom}},
      {"pushed in from the left edge", {0, 20, 20, 20}, {200, 100}, Edge::bottom, Align::center, {{8, 46, 200, 100}, Edge::bottom}},
      {"trailing", {100, 200, 40, 40}, {200, 100}, Edge::trailing, Align::center, {{146, 170, 200, 100}, Edge::trailing}},
      {"no room trailing: leading", {700, 200, 40, 40}, {200, 100}, Edge::trailing, Align::start, {{494, 200, 200, 100}, Edge::leading}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The 6 is the gap to the anchor and the 8 the margin kept inside the bounds. Under an anchor
    // at y 20 and 32 high the card starts at 20 + 32 + 6 = 58. With the anchor at y 540 it would
    // end at 678, past 600 - 8 = 592, so it flips to 540 - 6 - 100 = 434.
    EXPECT_EQ(Popover::place(row.anchor, row.size, bounds, row.preferred, row.align, 6, 8), row.expected);
  }
}

namespace {

// A window with a button that opens a popover under it and a second button elsewhere.
struct PopoverWindow {
  PopoverWindow() {
    window.resize(600, 400);
    anchor = new QPushButton("Open", &window);
    anchor->setGeometry(250, 20, 100, 30);
    other = new QPushButton("Other", &window);
    other->setGeometry(20, 340, 100, 30);
    auto* content = new QPushButton("Inside");
    content->setFixedSize(180, 90);
    inside = content;
    popover = new Popover(content);
    QObject::connect(anchor, &QPushButton::clicked, [this] {
      // Counted before open(), so the count shows whether a press reached the button at all,
      // whatever the popover then does.
      ++anchorClicks;
      popover->open(anchor);
    });
    window.show();
    QCoreApplication::processEvents();
  }

  QWidget window;
  QPushButton* anchor;
  QPushButton* other;
  QPushButton* inside;
  Popover* popover;
  int anchorClicks = 0;
};

}

TEST(PopoverTest, OpensAsAChildOfTheWindowUnderItsAnchor) {
  PopoverWindow w;
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  ASSERT_TRUE(w.popover->isOpen());
  EXPECT_EQ(w.popover->parentWidget(), &w.window);
  EXPECT_FALSE(w.popover->isWindow());
  const QRect card = w.popover->cardRect().translated(w.popover->pos());
  // The anchor spans x 250 to 350 and ends at y 50, so a 180 wide card starts at 300 - 90 = 210
  // and, after the gap of 6, at y 56. cardRect() is relative to the popover; adding pos() takes it
  // to window coordinates.
  EXPECT_EQ(card, QRect(210, 56, 180, 90));
  EXPECT_EQ(w.inside->geometry().translated(w.popover->pos()), card);
  EXPECT_EQ(w.popover->shownEdge(), Edge::bottom);
  EXPECT_EQ(Popover::openPopovers(), QList<Popover*>{w.popover});
}

TEST(PopoverTest, EscapeAndPressesOutsideCloseItButPressesInsideDoNot) {
  PopoverWindow w;
  // One spy covers both closings below, so its count runs on from 1 to 2.
  QSignalSpy closed(w.popover, &Popover::closed);

  QTest::mouseClick(w.anchor, Qt::LeftButton);
  QSignalSpy insideClicks(w.inside, &QPushButton::clicked);
  QTest::mouseClick(w.inside, Qt::LeftButton);
  EXPECT_TRUE(w.popover->isOpen());
  EXPECT_EQ(insideClicks.count(), 1);

  w.inside->setFocus();
  QTest::keyClick(w.inside, Qt::Key_Escape);
  EXPECT_FALSE(w.popover->isOpen());
  EXPECT_EQ(closed.count(), 1);

  // A press elsewhere closes it and still reaches what was pressed.
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  QSignalSpy otherClicks(w.other, &QPushButton::clicked);
  QTest::mouseClick(w.other, Qt::LeftButton);
  EXPECT_FALSE(w.popover->isOpen());
  EXPECT_EQ(otherClicks.count(), 1);
  EXPECT_EQ(closed.count(), 2);
  EXPECT_TRUE(Popover::openPopovers().isEmpty());
}

TEST(PopoverTest, APressOnTheAnchorOnlyClosesIt) {
  PopoverWindow w;
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  ASSERT_EQ(w.anchorClicks, 1);
  // If this press also clicked the button, the handler would open the popover again and the count
  // would reach 2.
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  EXPECT_FALSE(w.popover->isOpen());
  EXPECT_EQ(w.anchorClicks, 1);
}

TEST(PopoverTest, APopoverOpenedFromInsideKeepsTheFirstOpenAndEscapeClosesTheNewestFirst) {
  PopoverWindow w;
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  auto* innerButton = new QPushButton("Deeper");
  innerButton->setFixedSize(120, 40);
  // Declared after the window, so it is destroyed first; a popover on the stack must not outlive
  // its turn and be deleted by a parent window.
  Popover inner(innerButton);
  inner.open(w.inside, Edge::trailing);
  ASSERT_EQ(Popover::openPopovers().size(), 2);

  QTest::mouseClick(innerButton, Qt::LeftButton);
  EXPECT_TRUE(w.popover->isOpen());
  EXPECT_TRUE(inner.isOpen());

  // Sent to the window rather than to either popover, so the order of closing can't come from
  // which one received the key.
  QTest::keyClick(&w.window, Qt::Key_Escape);
  EXPECT_FALSE(inner.isOpen());
  EXPECT_TRUE(w.popover->isOpen());
  QTest::keyClick(&w.window, Qt::Key_Escape);
  EXPECT_FALSE(w.popover->isOpen());
}

TEST(PopoverTest, FollowsTheWindowAndFlipsAboveWhenTheWindowShrinks) {
  PopoverWindow w;
  w.anchor->move(250, 250);
  QTest::mouseClick(w.anchor, Qt::LeftButton);
  EXPECT_EQ(w.popover->shownEdge(), Edge::bottom);
  // Below the anchor the card ends at 280 + 6 + 90 = 376, which fits under 400 - 8 = 392 but not
  // under 320 - 8 = 312. Above, it starts at 250 - 6 - 90 = 154.
  w.window.resize(600, 320);
  QCoreApplication::processEvents();
  EXPECT_EQ(w.popover->shownEdge(), Edge::top);
  EXPECT_LE(w.popover->cardRect().translated(w.popover->pos()).bottom(), 250);

  EXPECT_FALSE(TestSupport::writePicture(&w.window, "popover.png").isEmpty());
}

TEST(PopoverTest, CardWearsTheCardColour) {
  QWidget window;
  window.resize(400, 300);
  auto* anchor = new QPushButton("Open", &window);
  anchor->setGeometry(150, 20, 100, 30);
  auto* content = new QWidget;
  content->setFixedSize(160, 80);
  Popover popover(content);
  window.show();
  popover.open(anchor);
  ASSERT_TRUE(popover.isOpen());
  const QImage picture = TestSupport::renderWidget(&window);
  TestSupport::savePicture(picture, "popover-card.png");
  const QRect card = popover.cardRect().translated(popover.pos());
  // The content is a bare QWidget that paints no background, so these points show the card behind
  // it.
  for (const QPoint p : {card.center(), card.topLeft() + QPoint(20, 20), card.bottomRight() - QPoint(20, 20)})
    EXPECT_EQ(picture.pixelColor(p).rgb(), Theme::card.rgb()) << p.x() << "," << p.y();
}
