#pragma once

#include "Core/Motion.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <utility>

// Moves laid-out widgets smoothly to the places their layout gives them when
// widgets around them come, go or change: the owner captures before a change
// and plays after it. Widgets are matched by key, so a rebuilt row slides from
// the place of the row it replaces. A slide re-aimed in flight carries on from
// where it is drawn at the speed it has. With reduced motion nothing moves.
//
// While widgets slide, the fading pictures of widgets leaving (the ghosts over
// the ghost layer) are wiped away wherever a sliding neighbour has passed, and
// widgets fading in are left out where a neighbour is still drawn: a leaving
// widget never draws over the one taking its place.
class LayoutSlide : public QObject {
  Q_OBJECT

public:
  using Item = std::pair<QString, QWidget*>;
  using Items = std::function<QList<Item>()>;

  // `host` is an ancestor of every item and outlives them; ghosts are looked
  // for among the direct children of `ghostLayer` (the host when none).
  LayoutSlide(QWidget* host, Items items, const MotionPreset& preset, QWidget* ghostLayer = nullptr);

  // A key for a widget that is never rebuilt.
  static QString keyOf(const QWidget* widget);

  // Remembers where each shown item is drawn; `except` was shown only now and
  // has no place yet.
  void capture(const QWidget* except = nullptr);
  // Lays the items out and slides every captured one still shown from where it
  // was drawn to its new place.
  void play();

  // The moving slide, for stepping it; none while everything rests.
  QVariantAnimation* animation() const;
  // Where an item is drawn, in its parent's coordinates, before rounding.
  QRectF drawn(const QWidget* widget) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Track {
    QPointer<QWidget> widget;
    QRect target;      // the layout's place, in the parent's coordinates
    QRect targetHost;  // the same, in the host's coordinates
    QRect applied;     // what the slide last set
    QRect swept;       // where it has been drawn during the slide, in the host's coordinates
    Glide glide;       // x, y, width, height
  };

  void tick();
  void apply(Track& track, double t);
  void retarget(Track& track, double t);
  void updateCovers(bool ghosts = true);
  double now() const;
  QRect inHost(const QWidget* widget) const;

  QWidget* host_;
  QWidget* ghostLayer_;
  Items items_;
  MotionPreset preset_;
  QMap<QString, QRect> captured_;
  QMap<QString, Track> tracks_;
  QVariantAnimation animation_;
  bool applying_ = false;
};
