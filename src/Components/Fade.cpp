#include "Components/Fade.h"

#include "Components/Transition.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace Fade {

void in(QWidget* widget, const MotionPreset& preset, int delayMs) {
  if (!widget || Motion::reducesMotion()) return;
  auto* effect = new QGraphicsOpacityEffect(widget);
  effect->setObjectName(QStringLiteral("fade"));
  effect->setOpacity(0);
  widget->setGraphicsEffect(effect);
  auto* animation = new QVariantAnimation(effect);
  Motion::configure(*animation, preset);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QPointer<QGraphicsOpacityEffect> guard(effect);
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                   [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, guard] {
    if (guard && widget->graphicsEffect() == guard) widget->setGraphicsEffect(nullptr);
  });
  QTimer::singleShot(delayMs, animation, [animation] { animation->start(); });
}

void out(QWidget* widget, const MotionPreset& preset, QWidget* host) {
  if (!widget || Motion::reducesMotion() || !widget->isVisible()) return;
  // A fade still coming in leaves from where it got to.
  if (running(widget)) widget->setGraphicsEffect(nullptr);
  Transition::leave(widget, preset, {}, host);
}

void setShown(QWidget* widget, bool shown) {
  if (!widget || widget->isHidden() != shown) return;
  if (shown) in(widget, Motion::enter());
  else out(widget, Motion::exit());
  widget->setVisible(shown);
}

bool running(const QWidget* widget) {
  return widget && widget->graphicsEffect() && widget->graphicsEffect()->objectName() == u"fade";
}

}
