/*
 * Checks widgets that fade and scale in, the ghost left behind by a departing widget, and a
 * backdrop that blurs and brightens. Instead of waiting, the tests move each animation to a chosen
 * fraction with stepTo() and compare opacity and scale with the motion preset's own curve. They
 * also compare rendered pixels, using a white swatch on a black window so that opacity reads
 * directly as grey. The entering and leaving tests share one table of cases, and Host puts the
 * global motion setting back after each.
 */
#include "Components/Transition.h"

#include "Support/Pixels.h"
#include "Support/Stepping.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>

using TestSupport::stepTo;

namespace {

class Swatch : public QWidget {
public:
  explicit Swatch(QWidget* parent) : QWidget(parent) {}

protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

struct Host {
  Host() {
    window.resize(200, 200);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    swatch = new Swatch(&window);
    swatch->setGeometry(50, 50, 100, 100);
    window.show();
  }
  // Tests switch the setting on after building the host; resetting it here also covers the early
  // continue and failed ASSERT paths.
  ~Host() { Motion::setReducesMotion(false); }

  QImage picture() {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is filled before the window is rendered into
    // it.
    image.fill(Qt::black);
    window.render(&image);
    return image;
  }

  QWidget window;
  Swatch* swatch;
};

struct Row {
  const char* name;
  double scale;
  // Matters only together with reduced: it keeps the fade alive while the scaling is dropped. With
  // both false and true, nothing animates and no effect or ghost may be made.
  bool fadesWhenReduced;
  bool reduced;
  bool animates;
};

const Row rows[] = {{"Fade", 1, false, false, true},
                    {"FadeAndScale", 0.6, false, false, true},
                    {"ReducedIsInstant", 0.6, false, true, false},
                    {"ReducedKeepsOnlyTheFade", 0.6, true, true, true}};

}

TEST(TransitionTest, ComingInFadesAndGrowsAlongThePresetThenDrawsStraight) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host;
    Motion::setReducesMotion(row.reduced);
    QVariantAnimation* running =
        Transition::appear(host.swatch, Motion::enter(), {.scale = row.scale, .fadesWhenReduced = row.fadesWhenReduced});
    ASSERT_EQ(running != nullptr, row.animates);
    if (!row.animates) {
      EXPECT_EQ(host.swatch->graphicsEffect(), nullptr);
      continue;
    }
    EXPECT_EQ(Transition::entrance(host.swatch), running);
    stepTo(running, 0.5);
    auto* effect = qobject_cast<FadeEffect*>(host.swatch->graphicsEffect());
    ASSERT_TRUE(effect);
    const double p = Motion::enter().progress(0.5);
    EXPECT_NEAR(effect->opacity(), p, 1e-6);
    // With reduced motion the scale starts at 1 and stays there. Otherwise it runs from 0.6, so a
    // curve value of 0.5 would give 0.6 + 0.4 * 0.5 = 0.8.
    const double from = row.reduced ? 1 : row.scale;
    EXPECT_NEAR(effect->scale(), from + (1 - from) * p, 1e-6);
    // What the user sees: the white swatch part way over black.
    const QImage image = host.picture();
    const int grey = static_cast<int>(std::lround(255 * p));
    EXPECT_TRUE(TestSupport::nearPixel(image.pixel(100, 100), qRgb(grey, grey, grey), 3));
    if (from < 1) {
      // The swatch's edge is at 100 - 50 * scale, so it reaches x 52 only at a scale of 0.96.
      EXPECT_EQ(qRed(image.pixel(52, 52)), 0);  // the corner has not grown there yet
    }
    stepTo(running, 1);
    // Lets queued work run before the check, as the effect need not go in the same call that ends
    // the animation.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.swatch->graphicsEffect(), nullptr);
    EXPECT_EQ(host.picture().pixel(52, 52), qRgb(255, 255, 255));
  }
}

TEST(TransitionTest, GoingLeavesAFadingPictureInPlaceThatDeletesItself) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Host host;
    Motion::setReducesMotion(row.reduced);
    TransitionGhost* ghost =
        Transition::leave(host.swatch, Motion::exit(), {.scale = row.scale, .fadesWhenReduced = row.fadesWhenReduced});
    // Hidden only after leave(), which needs the widget on screen to make a ghost. From here on
    // the pixels come from the ghost alone.
    host.swatch->hide();
    ASSERT_EQ(ghost != nullptr, row.animates);
    if (!ghost) {
      EXPECT_EQ(host.picture().pixel(100, 100), qRgb(0, 0, 0));
      continue;
    }
    EXPECT_EQ(ghost->geometry(), QRect(50, 50, 100, 100));
    EXPECT_TRUE(ghost->testAttribute(Qt::WA_TransparentForMouseEvents));
    stepTo(&ghost->animation(), 0.5);
    const double p = Motion::exit().progress(0.5);
    EXPECT_NEAR(ghost->opacity(), 1 - p, 1e-6);
    const double to = row.reduced ? 1 : row.scale;
    EXPECT_NEAR(ghost->scale(), 1 + (to - 1) * p, 1e-6);
    const int grey = static_cast<int>(std::lround(255 * (1 - p)));
    EXPECT_TRUE(TestSupport::nearPixel(host.picture().pixel(100, 100), qRgb(grey, grey, grey), 3));
    QPointer<TransitionGhost> guard(ghost);
    stepTo(&ghost->animation(), 1);
    // deleteLater() waits for the event loop, which doesn't run here, so the pending deletion is
    // delivered by hand. The QPointer turns null once the ghost is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
  }
  // A widget that is not on screen leaves nothing behind.
  Host host;
  host.swatch->hide();
  EXPECT_EQ(Transition::leave(host.swatch, Motion::exit()), nullptr);
}

TEST(TransitionTest, ABackdropBlursAndBrightensByItsAmount) {
  Host host;
  host.swatch->setGeometry(0, 0, 200, 200);
  auto* grey = new QWidget(host.swatch);
  grey->setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(100, 100, 100));
  grey->setPalette(palette);
  grey->setGeometry(0, 0, 200, 200);
  // A child added to a window that is already visible stays hidden until it is shown itself.
  grey->show();
  auto* effect = new BackdropEffect(0.05);
  host.swatch->setGraphicsEffect(effect);
  effect->setShown(true);
  ASSERT_TRUE(effect->value().animation());
  stepTo(effect->value().animation(), 0.5);
  const double p = Motion::screen().progress(0.5);
  EXPECT_NEAR(effect->amount(), p, 1e-6);
  // The radius grows with the amount up to 14. Blurring a flat grey leaves its colour alone far
  // from the edges, so the centre pixel measures the brightening by itself.
  EXPECT_NEAR(effect->blurRadius(), 14 * p, 1e-6);
  stepTo(effect->value().animation(), 1);
  EXPECT_EQ(effect->amount(), 1.0);
  // A flat grey gains 0.05 of full scale, 13 steps, in every channel.
  EXPECT_TRUE(TestSupport::nearPixel(host.picture().pixel(100, 100), qRgb(113, 113, 113), 1));
  effect->setShown(false);
  // Fetched again after each setShown() rather than kept, because the animation of the first run
  // may be gone by now.
  ASSERT_TRUE(effect->value().animation());
  stepTo(effect->value().animation(), 1);
  EXPECT_EQ(effect->amount(), 0.0);
  EXPECT_EQ(host.picture().pixel(100, 100), qRgb(100, 100, 100));
}
