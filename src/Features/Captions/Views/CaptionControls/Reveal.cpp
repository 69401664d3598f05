/*
 * Shows a widget by animating its maximum height from zero to its natural height, and hides it at
 * once. The running animation is remembered as a guarded pointer in a dynamic property of the
 * widget, so that property alone tells whether a growth is under way. Hiding and the end of a
 * growth share one cleanup, which also lifts the height cap.
 */
#include "Features/Captions/Views/CaptionControls/Reveal.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace {

constexpr const char* property = "tessikReveal";

QVariantAnimation* running(const QWidget* widget) {
  return widget->property(property).value<QPointer<QVariantAnimation>>().data();
}

void stop(QWidget* widget) {
  if (QVariantAnimation* animation = running(widget)) {
    animation->stop();
    // Deleted later because this also runs from the animation's own finished signal.
    animation->deleteLater();
    widget->setProperty(property, QVariant());
    widget->setMaximumHeight(QWIDGETSIZE_MAX);
  }
}

}

namespace Reveal {

bool growing(const QWidget* widget) { return running(widget) != nullptr; }

void setShown(QWidget* widget, bool shown, const MotionPreset& preset) {
  if (!shown) {
    stop(widget);
    widget->hide();
    return;
  }
  if (!widget->isHidden()) return;
  const QWidget* parent = widget->parentWidget();
  const bool animate = parent && parent->isVisible() && !Motion::reducesMotion() && preset.milliseconds() > 0;
  if (!animate) {
    widget->show();
    return;
  }
  const int target = widget->hasHeightForWidth() && parent->width() > 0 ? widget->heightForWidth(parent->width())
                                                                         : widget->sizeHint().height();
  // Capped before show(), so the widget does not flash at full height first.
  widget->setMaximumHeight(0);
  widget->show();
  auto* animation = new QVariantAnimation(widget);
  Motion::configure(*animation, preset);
  animation->setStartValue(0);
  // At least 1, because a widget without a size hint reports -1.
  animation->setEndValue(std::max(target, 1));
  QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                   [widget](const QVariant& value) { widget->setMaximumHeight(value.toInt()); });
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget] { stop(widget); });
  widget->setProperty(property, QVariant::fromValue(QPointer<QVariantAnimation>(animation)));
  animation->start();
}

}
