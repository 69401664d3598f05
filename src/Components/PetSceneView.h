#pragma once

#include "Components/PetScene.h"

#include <QTimer>
#include <QWidget>

class FrameTicker;

// The mascot scene at a scale: still, blinking (woken only around each blink)
// or lively (blinks and flutters at up to 30 frames a second). Reduced motion
// draws every energy still. A scene that does not load shows nothing and
// takes no space.
class PetSceneView : public QWidget {
  Q_OBJECT

public:
  enum class Energy { still, blinking, lively };

  PetSceneView(PetScene::Name name, double scale, Energy energy, QWidget* parent = nullptr);

  const PetScene* scene() const { return scene_; }
  Energy energy() const { return energy_; }
  // Whether a timer is waking the view now.
  bool animating() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

private:
  Energy shownEnergy() const;
  void scheduleBlink();

  PetScene::Name name_;
  double scale_;
  Energy energy_;
  const PetScene* scene_;
  QTimer blink_;
  FrameTicker* ticker_ = nullptr;
};
