#pragma once

#include "Core/Motion.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// Draws its widget at an opacity and a scale about the widget's centre.
class FadeEffect : public QGraphicsEffect {
  Q_OBJECT

public:
  explicit FadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

  double opacity() const { return opacity_; }
  double scale() const { return scale_; }
  void set(double opacity, double scale);
  // The part of the widget (its coordinates) where neighbours are drawn: left out.
  void setCover(const QRegion& cover);
  const QRegion& cover() const { return cover_; }

protected:
  void draw(QPainter* painter) override;

private:
  double opacity_ = 1;
  double scale_ = 1;
  QRegion cover_;
};

// A widget's picture left in its place while it goes: it fades (and scales)
// away along a preset over the widget's parent, takes no input and deletes
// itself at the end.
class TransitionGhost : public QWidget {
  Q_OBJECT

public:
  TransitionGhost(QWidget* parent, const QRect& frame, QPixmap picture, double opacity, double scale,
                  const MotionPreset& preset, double toScale);

  QVariantAnimation& animation() { return animation_; }
  double opacity() const { return opacity_; }
  double scale() const { return scale_; }
  // The part of the ghost (its coordinates) where neighbours are drawn: left out.
  void setCover(const QRegion& cover);
  const QRegion& cover() const { return cover_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QPixmap picture_;
  QRegion cover_;
  double fromOpacity_;
  double fromScale_;
  double toScale_;
  double opacity_;
  double scale_;
  QVariantAnimation animation_;
};

// Comings and goings of widgets. With reduced motion they are instant, unless
// the caller asks for the fade to stay (it then runs without any scale).
namespace Transition {

struct Style {
  double scale = 1;               // the scale the widget comes from and goes to
  bool fadesWhenReduced = false;  // a plain fade still runs when motion is reduced
};

// The widget, now shown, comes in from transparent (and from the style's
// scale) along the preset. Returns the running
// animation, or none when the change is instant.
QVariantAnimation* appear(QWidget* widget, const MotionPreset& preset, Style style = {});
// Leaves a ghost of the widget where it is, over its parent or over `host`
// (an ancestor that outlives the parent); the caller then hides or deletes the
// widget itself. None when the change is instant or the widget was not shown.
TransitionGhost* leave(QWidget* widget, const MotionPreset& preset, Style style = {}, QWidget* host = nullptr);
// Shows or hides the widget with appear or leave; nothing when it already is so.
void setShown(QWidget* widget, bool shown, const MotionPreset& in, const MotionPreset& out, Style style = {});

// The running entrance of a widget, if any.
QVariantAnimation* entrance(QWidget* widget);
// The ghosts now fading over a widget's area (its children), oldest first.
QList<TransitionGhost*> ghosts(QWidget* parent);

}

// Blurs and brightens a widget by an animated amount 0...1: radius 14 and
// brightness +0.05 at full. Used under dialogs and the drop overlay.
class BackdropEffect : public QGraphicsBlurEffect {
  Q_OBJECT

public:
  BackdropEffect(double brightness, QObject* parent = nullptr);

  double amount() const { return amount_.toDouble(); }
  void setShown(bool shown);
  AnimatedValue& value() { return amount_; }

protected:
  void draw(QPainter* painter) override;

private:
  double brightness_;
  AnimatedValue amount_;
};
