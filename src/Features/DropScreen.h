#pragma once

#include "Core/Motion.h"
#include "Features/DropOffer.h"

#include <QPointer>
#include <QWidget>

class FadeEffect;
class FrameTicker;
class PetSceneView;
class TextView;

// The full-window overlay while a drag is over the window: a darkened
// backdrop, a dashed frame (marching in the brand colour when the drop would
// be taken, muted and still otherwise), a mascot leaning towards the pointer,
// and the offer's headline and sub-line. Takes no mouse input.
class DropScreen : public QWidget {
  Q_OBJECT

public:
  DropScreen(const DropOffer& offer, QWidget* parent);

  void setPointer(QPoint pointer);
  const DropOffer& offer() const { return offer_; }
  // The mascot's lean for a pointer in a W x H overlay: at most 18 sideways and 14 up or down.
  static QPointF lean(QPointF pointer, QSizeF size, bool follows);
  bool follows() const;
  // The dash phase now: travels one period (14) every 0.9 s for a taken drop.
  double dashPhase() const { return dashPhase_; }
  PetSceneView* mascot() const { return mascot_; }
  // The mascot's lean now, on its way to the pointer's.
  QPointF currentLean() const { return lean_.value().toPointF(); }
  AnimatedValue& leanValue() { return lean_; }
  // The content's scale: from 0.96 to 1 as the overlay arrives.
  double contentScale() const { return arrival_.toDouble(); }
  AnimatedValue& arrival() { return arrival_; }

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void placeContent();
  QPointF targetLean() const;

  DropOffer offer_;
  QPoint pointer_;
  double dashPhase_ = 0;
  double started_ = -1;
  PetSceneView* mascot_;
  TextView* title_;
  TextView* detail_;
  FrameTicker* ticker_ = nullptr;
  QWidget* content_;
  FadeEffect* scaling_;
  AnimatedValue lean_{QPointF()};
  AnimatedValue arrival_{0.96};
};
