#pragma once

#include "Core/Motion.h"

#include <QAbstractButton>

// The on/off switch: a 38 x 22 capsule, brand while on, with a white knob
// that slides with Motion::swap however the value changes. A click flips the
// value it shows (the caller's state) and reports it through toggled().
// Its name reaches assistive technologies only; it is never drawn.
class TessikSwitch : public QAbstractButton {
  Q_OBJECT

public:
  TessikSwitch(const QString& label, bool isOn, QWidget* parent = nullptr);

  bool isOn() const { return isChecked(); }
  void setOn(bool on) { setChecked(on); }
  // 0 at the leading end (off), 1 at the trailing end (on), as drawn now.
  double knobPosition() const { return knob_.toDouble(); }
  QRectF knobRect() const;

  QSize sizeHint() const override { return {38, 22}; }

protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  AnimatedValue knob_;
};
