#pragma once

#include "Core/Motion.h"

#include <QAbstractButton>

#include <functional>

class QPainter;

// A custom-drawn control with the kit's press feedback: it scales to 0.97
// about its centre while pressed. Subclasses (or a paint function) draw the
// content; this class draws nothing of its own.
class TessikPressButton : public QAbstractButton {
  Q_OBJECT

public:
  using Painter = std::function<void(QPainter&, const QRectF&)>;

  explicit TessikPressButton(QWidget* parent = nullptr);

  void setContentPainter(Painter painter);
  double pressScale() const { return scale_.toDouble(); }

protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Draws under the press scale.
  virtual void paintContent(QPainter& painter, const QRectF& rect);
  // The outline of the keyboard focus ring.
  virtual QPainterPath focusShape(const QRectF& rect) const;

private:
  void followPress();

  AnimatedValue scale_{1.0};
  Painter painter_;
};
