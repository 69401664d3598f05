#pragma once

#include "Components/TessikPressButton.h"
#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionPreset.h"

#include <QImage>

#include <optional>

class FrameTicker;

// One caption preset in the presets grid: its name drawn in its own style
// (16:9), a ring while selected and an "Edited" badge while the document's
// style has moved away from it. A click runs the caller's action.
class PresetTile : public TessikPressButton {
  Q_OBJECT

public:
  PresetTile(CaptionPreset preset, bool selected, bool edited, QWidget* parent = nullptr);

  const CaptionPreset& preset() const { return preset_; }
  void setPreset(const CaptionPreset& preset);
  bool selected() const { return selected_; }
  bool edited() const { return edited_; }
  void setState(bool selected, bool edited);
  bool hovering() const { return hovering_; }
  // The preset's picture has arrived from the preview cache.
  bool pictureReady() const;

  // White at 0.22 while hovered and not selected, else 0.06.
  static double borderOpacity(bool hovering, bool selected) { return hovering && !selected ? 0.22 : 0.06; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override;
  QPainterPath focusShape(const QRectF& rect) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  CaptionPreset preset_;
  bool selected_;
  bool edited_;
  bool hovering_ = false;
  AnimatedValue border_{0.06};
  AnimatedValue ring_{0.0};
  AnimatedValue badge_{0.0};
  QImage shown_;  // kept on screen until the next picture arrives
};

// One animation preset in the animation grid (5:4): the name in a style that
// carries the animation, still at rest and playing in a loop while hovered.
class AnimationTile : public TessikPressButton {
  Q_OBJECT

public:
  AnimationTile(AnimationPreset preset, CaptionStyle style, bool selected, QWidget* parent = nullptr);

  const AnimationPreset& preset() const { return preset_; }
  void setStyle(const CaptionStyle& style);
  const CaptionStyle& style() const { return style_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  const std::optional<double>& hoverStart() const { return hoverStart_; }
  // The loop runs: hovered and motion not reduced.
  bool animating() const;
  // The loop's moment at a steady-clock time, none while it does not run.
  std::optional<double> momentAt(double now) const;

  // n words loop every n x 0.4 + 0.9 s.
  static double loopPeriod(const QString& name);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override;
  QPainterPath focusShape(const QRectF& rect) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void endHover();

  AnimationPreset preset_;
  CaptionStyle style_;
  bool selected_;
  std::optional<double> hoverStart_;
  double lastTick_ = 0;
  QImage shown_;
  AnimatedValue ring_{0.0};
  FrameTicker* ticker_;
};

// A titled block of the animation section's advanced part ("In", "Out", "Words").
class MotionGroup : public QWidget {
  Q_OBJECT

public:
  MotionGroup(const QString& title, QWidget* content, QWidget* parent = nullptr);
};
