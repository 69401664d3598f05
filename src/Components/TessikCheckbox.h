#pragma once

#include "Core/AlloText.h"
#include "Core/Motion.h"

#include <QAbstractButton>

// A check box picture: a bordered rounded square that cross-fades into the
// checked icon. `checkedOpacity` 0...1 is how far the fade has gone.
class TessikCheckbox : public QWidget {
  Q_OBJECT

public:
  explicit TessikCheckbox(bool isOn, QWidget* parent = nullptr);

  static void draw(QPainter& painter, const QRectF& frame, double checkedOpacity);

  void setOn(bool on);
  bool isOn() const { return on_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  bool on_;
};

// A platform toggle drawn in the kit's check style: the box, 7 pt, then its
// label, in a 30 pt row whose whole rectangle (the gap too) takes the click.
// The box fades with Motion::hover whatever the reduce-motion setting.
class TessikCheckToggle : public QAbstractButton {
  Q_OBJECT

public:
  TessikCheckToggle(const QString& label, bool isOn, QWidget* parent = nullptr);

  double checkedOpacity() const { return fade_.toDouble(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  AnimatedValue fade_;
  AlloText text_;
};
