/*
 * Checks that widgets slide to their new place in a Qt layout along a preset's curve, keep their
 * speed when re-aimed, and are matched by key when their widgets are rebuilt. The order is the
 * same throughout: capture() while the old arrangement stands, then change the layout's content,
 * then play(). The tests set the animation's time by hand instead of waiting, so timers don't
 * decide the result. Positions are read as the fractional value from drawn() or as the widget's
 * own whole pixels.
 */
#include "Components/LayoutSlide.h"

#include "Components/Transition.h"
#include "Support/Pixels.h"
#include "Support/Stepping.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

using TestSupport::stepTo;

namespace {

class Box : public QWidget {
public:
  Box(QColor colour, QSize size, QString key = {}) : colour_(colour), key_(std::move(key)) { setFixedSize(size); }
  const QString& key() const { return key_; }

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
  QColor colour_;
  QString key_;
};

// The setting outlives a test, so the destructor turns it off even when a failed ASSERT leaves
// early. It sets false and doesn't bring back an earlier value.
struct ReducedMotion {
  explicit ReducedMotion(bool on) { Motion::setReducesMotion(on); }
  ~ReducedMotion() { Motion::setReducesMotion(false); }
};

// Three boxes in a row, 50, 100 and 50 wide: hiding the middle one moves the
// last from x 150 to x 50.
struct Row {
  explicit Row(const MotionPreset& preset) {
    host.resize(400, 40);
    auto* layout = new QHBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (Box* box : {a = new Box(Qt::red, {50, 40}), b = new Box(Qt::green, {100, 40}), c = new Box(Qt::blue, {50, 40})})
      layout->addWidget(box);
    // The stretch takes the 200 spare pixels of the 400. Without it the fixed-width boxes would be
    // spread apart and the positions 50 and 150 would not hold.
    layout->addStretch(1);
    slide = new LayoutSlide(
        &host,
        [this] {
          QList<LayoutSlide::Item> items;
          for (QWidget* box : {a, b, c}) items.append({LayoutSlide::keyOf(box), box});
          return items;
        },
        preset);
    host.show();
  }

  void toggleMiddle(bool shown) {
    // The old positions must be taken before setVisible() disturbs the layout, or play() would
    // have nothing to slide from.
    slide->capture();
    b->setVisible(shown);
    slide->play();
  }

  QWidget host;
  Box *a, *b, *c;
  LayoutSlide* slide;
};

double drawnX(const Row& row) { return row.slide->drawn(row.c).x(); }

}

TEST(LayoutSlideTest, NeighboursSlideAlongThePresetOrJumpWithReducedMotion) {
  const struct {
    const char* name;
    const MotionPreset& preset;
    bool reduced;
    bool middleGoes;
  } rows[] = {{"EnterGoing", Motion::enter(), false, true},  {"EnterComing", Motion::enter(), false, false},
              {"SwapGoing", Motion::swap(), false, true},    {"DockComing", Motion::dock(), false, false},
              {"ReducedGoing", Motion::enter(), true, true}, {"ReducedComing", Motion::enter(), true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Row strip(row.preset);
    if (!row.middleGoes) {
      strip.b->hide();
      // Hiding a box posts a layout request. Delivering it here puts the last box at 50 before the
      // slide is captured, as no event loop runs to do it.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    const double from = row.middleGoes ? 150 : 50;
    const double to = row.middleGoes ? 50 : 150;
    ASSERT_EQ(strip.c->x(), from);
    ReducedMotion reduced(row.reduced);
    strip.toggleMiddle(!row.middleGoes);
    QVariantAnimation* running = strip.slide->animation();
    // No events are handled since the toggle, so the last box standing in place already means that
    // play() itself applied the new layout.
    if (row.reduced) {
      EXPECT_FALSE(running);
      EXPECT_EQ(strip.c->x(), to);
      continue;
    }
    ASSERT_TRUE(running);
    EXPECT_EQ(running->duration(), row.preset.milliseconds());
    // At the start it is drawn where it was; midway along the preset's curve; at the end in its place.
    EXPECT_EQ(strip.c->x(), from);
    for (double fraction : {0.25, 0.5, 0.75}) {
      stepTo(running, fraction);
      // The progress comes from the animation's actual time, which is in whole milliseconds, and
      // not from the fraction asked for. The rounding could otherwise exceed the 1e-6 allowed
      // below.
      const double p = row.preset.progress(double(running->currentTime()) / running->duration());
      EXPECT_NEAR(drawnX(strip), from + (to - from) * p, 1e-6) << fraction;
      // The widget can stand on whole pixels only, so it may be up to half a pixel from the drawn
      // position.
      EXPECT_NEAR(strip.c->x(), from + (to - from) * p, 0.5) << fraction;
      EXPECT_EQ(strip.a->x(), 0);
    }
    stepTo(running, 1);
    EXPECT_EQ(strip.c->geometry(), QRect(to, 0, 50, 40));
    EXPECT_FALSE(strip.slide->animation());
  }
}

TEST(LayoutSlideTest, ReAimedMidFlightItCarriesOnAtTheSpeedItHad) {
  Row strip(Motion::swap());
  strip.toggleMiddle(false);
  QVariantAnimation* running = strip.slide->animation();
  ASSERT_TRUE(running);
  stepTo(running, 0.25);
  // One millisecond back and one forward gives two samples whose difference is the speed in pixels
  // per millisecond.
  running->setCurrentTime(running->currentTime() - 1);
  const double before = drawnX(strip);
  running->setCurrentTime(running->currentTime() + 1);
  const double at = drawnX(strip);
  const double speed = at - before;  // pixels per ms, leftwards
  // This makes sure the box is really moving. With a speed near zero the comparison after the
  // re-aim would prove little.
  ASSERT_LT(speed, -0.2);

  // The middle box comes back: the last one still goes left for a while, then turns.
  strip.toggleMiddle(true);
  running = strip.slide->animation();
  ASSERT_TRUE(running);
  // Paused, the new animation moves just when its time is set below. The position must not jump at
  // the re-aim.
  running->pause();
  EXPECT_NEAR(drawnX(strip), at, 1e-6);
  running->setCurrentTime(1);
  // Over the first millisecond the box must cover the old distance again, within a tenth. The
  // speed is negative, hence the minus sign that makes the tolerance positive.
  EXPECT_NEAR(drawnX(strip) - at, speed, 0.1 * -speed);
  stepTo(running, 1);
  EXPECT_EQ(strip.c->x(), 150);
}

TEST(LayoutSlideTest, ARebuiltListSlidesByKeyAndTheLeavingRowNeverDrawsOverItsNeighbour) {
  QWidget host;
  host.resize(200, 200);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addStretch(1);
  const auto fill = [&](QList<std::pair<QString, QColor>> rows) {
    // The last item is the stretch added above, which stays. Taking index 0 until one item is left
    // removes just the rows.
    while (layout->count() > 1) {
      QLayoutItem* item = layout->takeAt(0);
      delete item->widget();
      delete item;
    }
    for (int i = 0; i < rows.size(); ++i) {
      auto* box = new Box(rows[i].second, {200, 40}, rows[i].first);
      layout->insertWidget(i, box);
      box->show();
    }
  };
  const auto boxes = [&] {
    QList<LayoutSlide::Item> items;
    // Box has no meta-object of its own: findChildren<Box*> would take every widget, ghosts too.
    for (QWidget* child : host.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* box = dynamic_cast<Box*>(child)) items.append({box->key(), box});
    return items;
  };
  const auto boxWith = [&](const QString& key) -> Box* {
    for (const auto& [k, widget] : boxes())
      if (k == key) return static_cast<Box*>(widget);
    return nullptr;
  };
  // The list is built anew at each call, so capture() meets the old boxes and play() the rebuilt
  // ones. The key is what links them.
  LayoutSlide slide(&host, boxes, Motion::enter());
  fill({{"r", Qt::red}, {"g", Qt::green}, {"b", Qt::blue}});
  host.show();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  ASSERT_EQ(boxWith("b")->y(), 80);

  // The ghost has to be made while the green box still exists, because fill() deletes it.
  TransitionGhost* ghost = Transition::leave(boxWith("g"), Motion::exit());
  ASSERT_TRUE(ghost);
  slide.capture();
  fill({{"r", Qt::red}, {"b", Qt::blue}});
  slide.play();
  Box* blue = boxWith("b");
  ASSERT_TRUE(slide.animation());
  // This box is a new object, yet it starts at 80, where the deleted one with the same key stood.
  EXPECT_EQ(blue->y(), 80);
  stepTo(slide.animation(), 0.5);
  stepTo(&ghost->animation(), 0.5);
  const int y = blue->y();
  ASSERT_GT(y, 45);
  ASSERT_LT(y, 75);

  QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  // With DrawChildren alone the host's own background is not painted, so the image stays black
  // behind the fading ghost.
  host.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // Above the rising row the ghost still fades; where the row is, only the row shows.
  const double opacity = ghost->opacity();
  // The sample lies halfway between the red row's end at 40 and the blue row's top. With y at 60
  // that is 50. Green over black leaves a green channel of 255 times the opacity.
  EXPECT_TRUE(TestSupport::nearPixel(image.pixel(100, (40 + y) / 2), qRgb(0, std::lround(255 * opacity), 0), 3));
  EXPECT_EQ(image.pixel(100, y + 2), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(100, 20), qRgb(255, 0, 0));
  stepTo(slide.animation(), 1);
  EXPECT_EQ(blue->y(), 40);
}
