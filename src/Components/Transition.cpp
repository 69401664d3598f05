/*
 * Animates widgets as they come and go. appear puts a FadeEffect on the live widget and drives it
 * from transparent to opaque; leave takes a picture into a TransitionGhost, which fades by itself,
 * so the caller can hide or delete the widget at once. When an entrance is reversed midway, leave
 * reads the effect's opacity and scale and the ghost carries on from there. BackdropEffect stands
 * apart and blurs its own widget by an animated amount.
 */
#include "Components/Transition.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Scales a painter about a point.
void scaleAbout(QPainter& painter, QPointF centre, double scale) {
  // The last call acts on the coordinates first: the centre moves to the origin, the scale is
  // applied, and the centre moves back, so it stays where it was.
  painter.translate(centre);
  painter.scale(scale, scale);
  painter.translate(-centre);
}

bool instant(const Transition::Style& style) { return Motion::reducesMotion() && !style.fadesWhenReduced; }

// Whether an effect of an enclosing widget draws this one: an effect inside
// another is not drawn reliably on every platform.
bool insideEffect(const QWidget* widget) {
  // Starts at the parent, so the widget's own effect does not count.
  for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (up->graphicsEffect()) return true;
  return false;
}

double effectiveScale(const Transition::Style& style) { return Motion::reducesMotion() ? 1.0 : style.scale; }

}

void FadeEffect::set(double opacity, double scale) {
  if (opacity_ == opacity && scale_ == scale) return;
  opacity_ = opacity;
  scale_ = scale;
  update();
}

void FadeEffect::setCover(const QRegion& cover) {
  if (cover_ == cover) return;
  cover_ = cover;
  update();
}

// Always through the source's picture: drawSource places a child wrongly when
// the widget is rendered into an image. The effect lives only while it moves.
void FadeEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  QPoint offset;
  const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (picture.isNull()) return;
  painter->save();
  // The clip is set before the scale, so the cover keeps to unscaled widget coordinates while the
  // picture grows or shrinks beneath it.
  if (!cover_.isEmpty())
    painter->setClipRegion(QRegion(sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect()) - cover_,
                           Qt::IntersectClip);
  // Multiplied in, so an opacity the painter already carries is kept.
  painter->setOpacity(painter->opacity() * opacity_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  scaleAbout(*painter, sourceBoundingRect(Qt::LogicalCoordinates).center(), scale_);
  painter->drawPixmap(offset, picture);
  painter->restore();
}

TransitionGhost::TransitionGhost(QWidget* parent, const QRect& frame, QPixmap picture, double opacity, double scale,
                                 const MotionPreset& preset, double toScale)
    : QWidget(parent),
      picture_(std::move(picture)),
      fromOpacity_(opacity),
      fromScale_(scale),
      toScale_(toScale),
      opacity_(opacity),
      scale_(scale) {
  setObjectName(QStringLiteral("transitionGhost"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(frame);
  Motion::configure(animation_, preset);
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  // The fade starts from the opacity handed over, not from 1: a widget caught at 0.6 gives a ghost
  // at 0.3 when p is 0.5, without a jump at the start.
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double p = value.toDouble();
    opacity_ = fromOpacity_ * (1 - p);
    scale_ = fromScale_ + (toScale_ - fromScale_) * p;
    update();
  });
  connect(&animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
  // A child added to a parent that is already visible stays hidden until it is shown; raise then
  // puts it above its siblings.
  show();
  raise();
  animation_.start();
}

void TransitionGhost::setCover(const QRegion& cover) {
  if (cover_ == cover) return;
  cover_ = cover;
  update();
}

void TransitionGhost::paintEvent(QPaintEvent*) {
  if (opacity_ <= 0) return;
  QPainter painter(this);
  if (!cover_.isEmpty()) painter.setClipRegion(QRegion(rect()) - cover_);
  painter.setOpacity(opacity_);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  scaleAbout(painter, QRectF(rect()).center(), scale_);
  painter.drawPixmap(rect(), picture_);
}

namespace Transition {

// Finds the animation as a child of the effect, which is where appear parents it. One that has
// stopped but still awaits deletion counts as none.
QVariantAnimation* entrance(QWidget* widget) {
  auto* effect = widget ? qobject_cast<FadeEffect*>(widget->graphicsEffect()) : nullptr;
  auto* animation = effect ? effect->findChild<QVariantAnimation*>() : nullptr;
  return animation && animation->state() != QAbstractAnimation::Stopped ? animation : nullptr;
}

QList<TransitionGhost*> ghosts(QWidget* parent) {
  return parent ? parent->findChildren<TransitionGhost*>(Qt::FindDirectChildrenOnly) : QList<TransitionGhost*>{};
}

QVariantAnimation* appear(QWidget* widget, const MotionPreset& preset, Style style) {
  if (!widget) return nullptr;
  auto* effect = qobject_cast<FadeEffect*>(widget->graphicsEffect());
  // Nothing moves on a screen not yet shown, nor where another effect draws the widget.
  if (instant(style) || preset.milliseconds() <= 0 || !widget->isVisible() || (widget->graphicsEffect() && !effect) ||
      insideEffect(widget)) {
    // Dropping our effect also ends an entrance in progress, so the widget stands at full opacity
    // straight away.
    if (effect) widget->setGraphicsEffect(nullptr);
    return nullptr;
  }
  const double from = effectiveScale(style);
  if (!effect) {
    effect = new FadeEffect;
    widget->setGraphicsEffect(effect);
  }
  // An entrance restarted midway loses its old animation first, so that two never drive one
  // effect. Without an old one this deletes null, which does nothing.
  delete effect->findChild<QVariantAnimation*>();
  auto* animation = new QVariantAnimation(effect);
  Motion::configure(*animation, preset);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // A new effect defaults to opacity 1, so it is made transparent before the start to avoid a
  // flash of the full widget.
  effect->set(0, from);
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect, [effect, from](const QVariant& value) {
    const double p = value.toDouble();
    effect->set(p, from + (1 - from) * p);
  });
  // At the end the widget draws straight again, without the effect's extra pass.
  QObject::connect(animation, &QVariantAnimation::finished, widget, [widget, effect] {
    effect->set(1, 1);
    // Removal waits for the event loop, because setGraphicsEffect deletes the effect and with it
    // the animation that is still sending this signal. By then a new entrance may be using the
    // same effect, and the check for a running one leaves it in place.
    QTimer::singleShot(0, widget, [widget, effect] {
      if (widget->graphicsEffect() == effect && !entrance(widget)) widget->setGraphicsEffect(nullptr);
    });
  });
  QObject::connect(animation, &QVariantAnimation::finished, animation, &QObject::deleteLater);
  animation->start();
  return animation;
}

TransitionGhost* leave(QWidget* widget, const MotionPreset& preset, Style style, QWidget* host) {
  if (!widget || !widget->parentWidget() || !widget->isVisible() || widget->size().isEmpty()) return nullptr;
  double opacity = 1;
  double scale = 1;
  if (auto* effect = qobject_cast<FadeEffect*>(widget->graphicsEffect())) {
    opacity = effect->opacity();
    scale = effect->scale();
    // Removed before the picture is taken, so the picture holds the widget at full strength and
    // the ghost alone applies the fade.
    widget->setGraphicsEffect(nullptr);
  }
  // Tested only after the effect is gone, so that an instant departure also ends an entrance in
  // progress.
  if (instant(style) || preset.milliseconds() <= 0 || opacity <= 0) return nullptr;
  // Only what the widget and its children paint: no window background behind them.
  const double ratio = widget->devicePixelRatioF();
  // Sized in device pixels: a widget of 100 x 40 at ratio 1.5 gets 150 x 60, which still measures
  // 100 x 40 once the ratio is set.
  QPixmap picture(widget->size() * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  QWidget* parent = host ? host : widget->parentWidget();
  const QRect frame(widget->mapTo(parent, QPoint(0, 0)), widget->size());
  return new TransitionGhost(parent, frame, picture, opacity, scale, preset, effectiveScale(style));
}

void setShown(QWidget* widget, bool shown, const MotionPreset& in, const MotionPreset& out, Style style) {
  // isVisibleTo disregards hidden ancestors, so a change made on a page not yet shown is still
  // carried out.
  if (!widget || widget->isVisibleTo(widget->parentWidget()) == shown) return;
  // The order differs on purpose: appear does nothing for a hidden widget, and leave must take its
  // picture before the widget is hidden.
  if (shown) {
    widget->setVisible(true);
    appear(widget, in, style);
  } else {
    leave(widget, out, style);
    widget->setVisible(false);
  }
}

}

BackdropEffect::BackdropEffect(double brightness, QObject* parent)
    : QGraphicsBlurEffect(parent), brightness_(brightness), amount_(0.0) {
  setBlurHints(QGraphicsBlurEffect::PerformanceHint);
  setBlurRadius(0);
  connect(&amount_, &AnimatedValue::changed, this, [this] {
    setBlurRadius(14 * amount_.toDouble());
    update();
  });
}

void BackdropEffect::setShown(bool shown) {
  amount_.setTarget(shown ? 1.0 : 0.0, shown ? Motion::screen() : Motion::exit());
}

void BackdropEffect::draw(QPainter* painter) {
  const double amount = amount_.toDouble();
  if (amount <= 0) {
    drawSource(painter);
    return;
  }
  QGraphicsBlurEffect::draw(painter);
  // Brightness 0.05 at full amount gives 12.75, rounded to 13; at half the amount it gives 6.
  const int lift = static_cast<int>(std::lround(255 * brightness_ * amount));
  if (lift <= 0) return;
  // Brightness adds the same amount to every colour channel: white at that
  // alpha is, premultiplied, exactly that amount.
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_Plus);
  painter->fillRect(sourceBoundingRect(Qt::LogicalCoordinates), QColor(255, 255, 255, lift));
  painter->restore();
}
