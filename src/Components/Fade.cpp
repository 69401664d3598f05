/*
 * Animates a widget's opacity through a FadeEffect set as its graphics effect; the effect's object
 * name is the only record of whether a fade runs and in which direction. Setting a new effect
 * deletes the previous one together with the animation parented to it, so a later fade stops an
 * earlier one. While a widget leaves, its former mouse transparency is kept in a dynamic property
 * and is put back by endLeaving.
 */
#include "Components/Fade.h"

#include "Components/Transition.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace Fade {

namespace {

const char* const fadeIn = "fade";
const char* const fadeOut = "fadeOut";
// Whether the widget took no input before it began to leave.
const char* const wasTransparent = "fadeWasTransparent";

// Undoes what out() did to the widget: restores the mouse attribute, removes the saved property by
// setting an invalid value, and drops the effect. It does not hide the widget.
void endLeaving(QWidget* widget) {
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, widget->property(wasTransparent).toBool());
  widget->setProperty(wasTransparent, {});
  widget->setGraphicsEffect(nullptr);
}

}

void in(QWidget* widget, const MotionPreset& preset, int delayMs) {
  if (!widget || Motion::reducesMotion()) return;
  // Has to come before the new effect: afterwards leaving() would see the fade-in name, and the
  // mouse attribute would stay set.
  if (leaving(widget)) endLeaving(widget);
  auto* effect = new FadeEffect(widget);
  effect->setObjectName(QString::fromLatin1(fadeIn));
  // Transparent from the start, so the widget does not flash during the delay.
  effect->set(0, 1);
  widget->setGraphicsEffect(effect);
  auto* animation = new QVariantAnimation(effect);
  Motion::configure(*animation, preset);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<FadeEffect> guard(effect);
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                   [effect](const QVariant& v) { effect->set(v.toDouble(), 1); });
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guard] {
    if (guard && widget->graphicsEffect() == guard) widget->setGraphicsEffect(nullptr);
  });
  // The animation is the timer's context, so if the effect is replaced during the delay, the start
  // is dropped with it.
  QTimer::singleShot(delayMs, animation, [animation] { animation->start(); });
}

// A fade that is called off on the way does not run done, so callers must not count on it for
// cleanup.
void out(QWidget* widget, const MotionPreset& preset, std::function<void()> done) {
  if (!widget) return;
  if (!done) done = [widget] { widget->hide(); };
  if (Motion::reducesMotion() || !widget->isVisible() || preset.milliseconds() <= 0) {
    if (leaving(widget)) endLeaving(widget);
    done();
    return;
  }
  // A fade coming in leaves from where it got to.
  double from = 1;
  // Read before the new effect deletes this one. A fade in that got to 0.4 leaves from 0.4 to 0.
  if (auto* current = qobject_cast<FadeEffect*>(widget->graphicsEffect()); current && running(widget))
    from = current->opacity();
  // Saved only by the first of several calls: a second one would read the attribute set below and
  // make it permanent.
  if (!leaving(widget)) widget->setProperty(wasTransparent, widget->testAttribute(Qt::WA_TransparentForMouseEvents));
  widget->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* effect = new FadeEffect(widget);
  effect->setObjectName(QString::fromLatin1(fadeOut));
  effect->set(from, 1);
  widget->setGraphicsEffect(effect);
  auto* animation = new QVariantAnimation(effect);
  Motion::configure(*animation, preset);
  animation->setStartValue(from);
  animation->setEndValue(0.0);
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                   [effect](const QVariant& v) { effect->set(v.toDouble(), 1); });
  QPointer<FadeEffect> guard(effect);
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guard, done = std::move(done)] {
    // Called off (shown again, or faded anew) on the way: nothing more to do.
    if (!guard || widget->graphicsEffect() != guard) return;
    endLeaving(widget);
    done();
  });
  animation->start();
}

void ghost(QWidget* widget, const MotionPreset& preset) {
  if (!widget || Motion::reducesMotion() || !widget->isVisible()) return;
  if (running(widget)) widget->setGraphicsEffect(nullptr);
  Transition::leave(widget, preset);
}

void setShown(QWidget* widget, bool shown) {
  if (!widget) return;
  if (shown) {
    // A widget fading out is not hidden yet, so calling off the fade is enough to show it and the
    // next check returns.
    if (leaving(widget)) endLeaving(widget);
    if (!widget->isHidden()) return;
    // The effect goes on before show(), so the first paint is already transparent.
    in(widget, Motion::enter());
    widget->show();
    return;
  }
  if (widget->isHidden() || leaving(widget)) return;
  out(widget, Motion::exit());
}

// Also true during the delay of in(), since the effect is set before the animation starts.
bool running(const QWidget* widget) {
  if (!widget || !widget->graphicsEffect()) return false;
  const QString name = widget->graphicsEffect()->objectName();
  return name == QLatin1String(fadeIn) || name == QLatin1String(fadeOut);
}

bool leaving(const QWidget* widget) {
  return widget && widget->graphicsEffect() && widget->graphicsEffect()->objectName() == QLatin1String(fadeOut);
}

}
