#pragma once

#include "Components/TessikPressButton.h"

#include <QColor>
#include <QPainterPath>

// A press button with a filled shape behind its content that turns from the
// rest fill to the hover fill under the pointer. The shape is also the hit
// area; a disabled button never shows its hover fill.
class FilledPressButton : public TessikPressButton {
  Q_OBJECT

public:
  using Shape = std::function<QPainterPath(const QRectF&)>;

  FilledPressButton(Shape shape, QColor rest, QColor hover, QWidget* parent = nullptr);

  static Shape pill();
  static Shape circle();
  static Shape rounded(double radius);

  void setFills(QColor rest, QColor hover);
  bool hovering() const { return hovering_; }
  QColor currentFill() const { return fill_.value().value<QColor>(); }

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override;
  // The content over the fill.
  virtual void paintLabel(QPainter& painter, const QRectF& rect);
  QPainterPath focusShape(const QRectF& rect) const override { return shape_(rect); }

  bool hitButton(const QPoint& pos) const override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void setHovering(bool on);
  void followFill();

  Shape shape_;
  QColor rest_;
  QColor hover_;
  bool hovering_ = false;
  AnimatedValue fill_;
};
