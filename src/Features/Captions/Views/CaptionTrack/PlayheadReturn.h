#pragma once

#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

// The "Back to playhead" pill at the strip's left or right edge, showing the
// playhead's clock time and an arrow towards it. Clicks on the transparent
// fade beside the pill pass through to the strip.
class PlayheadReturn : public QWidget {
  Q_OBJECT

public:
  using Side = CaptionTrackRules::Side;

  explicit PlayheadReturn(QWidget* parent = nullptr);

  std::function<void()> onPress;

  // Updates the text, side and frame; side none hides the pill with a fade.
  void showSide(std::optional<Side> side, double time, const QRectF& rect);
  // The point, in the parent's coordinates, lies in the shown pill's hit area.
  bool covers(QPointF point) const;

  std::optional<Side> side() const { return side_; }
  Side shownSide() const { return shownSide_; }
  const QString& label() const { return label_; }
  double opacity() const { return opacity_; }
  // The pill itself in the view's coordinates.
  QRectF pill() const;

  static QFont font();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  QRectF hitArea() const { return pill().adjusted(-4, -4, 4, 4); }
  double textWidth() const;

  std::optional<Side> side_;
  Side shownSide_ = Side::right;
  QString label_;
  bool hovering_ = false;
  bool pressing_ = false;
  // A press outside the hit area went to the strip; so does the rest of its gesture.
  bool passing_ = false;
  double opacity_ = 0;
  double slide_ = 0;
  QVariantAnimation fade_;
  QVariantAnimation slideIn_;
};
