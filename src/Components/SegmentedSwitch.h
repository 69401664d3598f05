#pragma once

#include "Components/IconName.h"
#include "Core/Motion.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class RovingFocus;

// One segment of a segmented switch; its value identifies it.
struct SegmentOption {
  QVariant value;
  QString label;
  std::optional<IconName> icon;

  bool operator==(const SegmentOption&) const = default;
};

// Short choices side by side in a capsule track; a highlight capsule slides
// to the chosen segment with Motion::swap (at once with reduced motion),
// whether the change came from a press or from the owner. The switch is one
// Tab stop; the arrow keys move the choice, Space and Return choose.
class SegmentedSwitch : public QWidget {
  Q_OBJECT

public:
  using OnChange = std::function<void(const QVariant&)>;

  SegmentedSwitch(std::vector<SegmentOption> options, QVariant value, OnChange onChange, QWidget* parent = nullptr);

  const QVariant& value() const { return value_; }
  void setValue(const QVariant& value);

  // The segment buttons, left to right.
  const std::vector<QAbstractButton*>& segments() const { return segments_; }
  // The highlight as drawn now, in the switch's coordinates; none without a selected segment.
  std::optional<QRectF> highlight() const;
  // Where the highlight is heading.
  std::optional<QRectF> highlightTarget() const;

  // Stretched wider than its natural size, the segments share the room (off: they keep their size).
  void setFillsWidth(bool fills);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void layoutSegments();
  void followValue(bool animate);
  int selectedIndex() const;

  std::vector<SegmentOption> options_;
  QVariant value_;
  OnChange onChange_;
  std::vector<QAbstractButton*> segments_;
  AnimatedValue highlight_{QRectF()};
  bool fillsWidth_ = false;
  RovingFocus* roving_;
};
