#include "Components/Fade.h"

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

bool running(const QWidget* widget) {
  return widget && widget->graphicsEffect() && widget->graphicsEffect()->objectName() == u"fade";
}

}
