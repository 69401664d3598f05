#include "Components/Stage.h"

#include "Components/TextView.h"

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
    EXPECT_EQ(bar->width(), row.barWidth);
    EXPECT_EQ(bar->x(), (row.page.width() - row.barWidth) / 2);
    // The heading, 28, the bar: their middle lies (73 - 24) / 2 above the page's.
    const QRect heading = stage.headingView()->geometry();
    const double middle = (heading.top() + bar->geometry().bottom() + 1) / 2.0;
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return stage.verticalScrollBar()->maximum() == 0; }, 2000));
}
