/*
 * Paints a scene scaled and centred, and decides when to repaint it. A blinking view runs on a
 * chain of single shots: showing it arms the timer, each timeout repaints and arms the next, and
 * hiding it breaks the chain. Painting and scheduling must read the same clock, or the wake-ups
 * would miss the blinks.
 */
#include "Components/PetSceneView.h"

#include "Components/KitAccessibility.h"
#include "Components/FrameClock.h"
#include "Core/Motion.h"

#include <QPainter>

#include <cmath>

PetSceneView::PetSceneView(PetScene::Name name, double scale, Energy energy, QWidget* parent)
    : QWidget(parent), name_(name), scale_(scale), energy_(energy), scene_(PetScene::load(name)) {
  KitAccessibility::install();
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const QSize s = sizeHint();
  setFixedSize(s);
  blink_.setSingleShot(true);
  // Qt's default coarse timer may be off by 5%, which on the longest wait of about 4 s is more
  // than a whole 0.18 s blink.
  blink_.setTimerType(Qt::PreciseTimer);
  connect(&blink_, &QTimer::timeout, this, [this] {
    update();
    scheduleBlink();
  });
  if (scene_ && shownEnergy() == Energy::lively) ticker_ = new FrameTicker(this, 1.0 / 30);
}

PetSceneView::Energy PetSceneView::shownEnergy() const {
  return Motion::reducesMotion() ? Energy::still : energy_;
}

bool PetSceneView::animating() const { return blink_.isActive() || (ticker_ && ticker_->running()); }

QSize PetSceneView::sizeHint() const {
  if (!scene_) return {0, 0};
  return {static_cast<int>(std::ceil(scene_->size.width() * scale_)),
          static_cast<int>(std::ceil(scene_->size.height() * scale_))};
}

void PetSceneView::scheduleBlink() {
  if (!scene_ || shownEnergy() != Energy::blinking || !isVisible()) return;
  const double now = FrameClock::now();
  const double wait = BlinkSchedule::nextAfter(now) - now;
  // Rounded up so that the timer does not aim before the step it waits for: 29.2 ms becomes 30.
  blink_.start(std::max(1, static_cast<int>(std::ceil(wait * 1000))));
}

void PetSceneView::showEvent(QShowEvent*) { scheduleBlink(); }

void PetSceneView::hideEvent(QHideEvent*) { blink_.stop(); }

void PetSceneView::paintEvent(QPaintEvent*) {
  if (!scene_) return;
  QPainter painter(this);
  const QSizeF drawn = scene_->size * scale_;
  // Comes before the scaling, so the offset is in widget pixels.
  painter.translate((width() - drawn.width()) / 2, (height() - drawn.height()) / 2);
  painter.scale(scale_, scale_);
  switch (shownEnergy()) {
    case Energy::still: scene_->draw(painter, std::nullopt, false); break;
    case Energy::blinking: scene_->draw(painter, FrameClock::now(), true); break;
    case Energy::lively: scene_->draw(painter, FrameClock::now(), false); break;
  }
}
