/*
 * Checks how a page stage lays out its heading, optional intro and bar, when it scrolls, and how
 * its parts fade in. Each test builds bare widgets of fixed height, hands them to the stage and
 * shows it, then lets events run so that the layout is done before geometry is read. The fades
 * take real time, so those checks wait or film until they finish.
 */
#include "Components/Stage.h"

#include "Components/Fade.h"
#include "Components/TextView.h"
#include "Components/Transition.h"

#include "Support/Film.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QCoreApplication>
#include <QScrollBar>

TEST(StageTest, CentresItsStackALittleAboveTheMiddleAndCapsTheBarAt600) {
  EXPECT_DOUBLE_EQ(Stage::bottomPadding(700), 73);
  const struct {
    QSize page;
    int barWidth;
  } rows[] = {{{1000, 700}, 600}, {{500, 700}, 452}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page.width());
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    Stage stage(Tab::captions, bar);
    stage.resize(row.page);
    stage.show();
    QCoreApplication::processEvents();
    // A 1000 wide page has room for the full 600; a 500 wide one leaves 24 on each side, 500 - 48
    // = 452.
    EXPECT_EQ(bar->width(), row.barWidth);
    EXPECT_EQ(bar->x(), (row.page.width() - row.barWidth) / 2);
    // The heading, 28, the bar: their middle lies (73 - 24) / 2 above the page's.
    const QRect heading = stage.headingView()->geometry();
    const double middle = (heading.top() + bar->geometry().bottom() + 1) / 2.0;
    // (73 - 24) / 2 = 24.5, so the middle is expected at 350 - 24.5 = 325.5. The tolerance of 1
    // covers rounding to whole pixels.
    EXPECT_NEAR(middle, 700 / 2.0 - 24.5, 1);
    EXPECT_EQ(bar->y() - heading.bottom() - 1, 28);
  }
}

TEST(StageTest, ScrollsOnlyWhenTheStackIsTallerThanThePage) {
  auto* intro = new QWidget;
  intro->setFixedHeight(900);
  auto* bar = new QWidget;
  bar->setFixedHeight(52);
  Stage stage(Tab::history, bar, intro);
  stage.resize(800, 600);
  stage.show();
  QCoreApplication::processEvents();
  EXPECT_GT(stage.verticalScrollBar()->maximum(), 0);
  // The intro fades out where it stands before the stack closes up.
  stage.setIntro(nullptr);
  // The scroll range can't be read straight after setIntro(), because the intro keeps its height
  // until its fade ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return stage.verticalScrollBar()->maximum() == 0; }, 2000));
}

TEST(StageTest, HeadingAndIntroFadeInJustAfterTheyComeOnScreen) {
  auto* intro = new QWidget;
  intro->setFixedHeight(120);
  // A plain QWidget draws nothing, so without this fill the intro's fade would change no pixel in
  // the film.
  intro->setAutoFillBackground(true);
  QPalette palette = intro->palette();
  palette.setColor(QPalette::Window, Theme::card);
  intro->setPalette(palette);
  auto* bar = new QWidget;
  bar->setFixedHeight(52);
  QWidget host;
  host.resize(800, 600);
  auto* stage = new Stage(Tab::captions, bar, intro, &host);
  stage->resize(host.size());
  host.show();
  // Hidden again before filming, so that the show() inside the film is what starts the entrance.
  stage->hide();
  QCoreApplication::processEvents();
  // The first picture, taken as it comes on screen, shows no heading yet.
  TestSupport::Film film = TestSupport::film(
      &host, "stage-enter", [&] { stage->show(); },
      [&] { return TestSupport::arriving(stage->headingView()); },
      [&] { return !Fade::running(stage->headingView()) && !Fade::running(intro); });
  const QRect heading(stage->headingView()->mapTo(&host, QPoint(0, 0)), stage->headingView()->size());
  TestSupport::expectMotion(film, heading);
  TestSupport::expectMotion(film, QRect(intro->mapTo(&host, QPoint(0, 0)), intro->size()));
}
