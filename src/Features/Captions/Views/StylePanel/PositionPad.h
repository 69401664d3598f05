#pragma once

#include "Core/Motion.h"
#include "Features/Captions/Engine/CaptionWord.h"

#include <QList>
#include <QWidget>

#include <functional>

// The small picture of the output frame on which the captions' common position
// is placed: drag the bar (snapped to the guide lines at 0.2, 0.5 and 0.8) or
// focus the pad and use the arrow keys (Shift for large steps). It knows no
// document: every new position goes to onChange, and the bar moves when the
// owner passes the position back.
class PositionPad : public QWidget {
  Q_OBJECT

public:
  using OnChange = std::function<void(double x, double y)>;

  // True while a position pad holds keyboard focus; the preview canvas ignores
  // key presses while it is set. GUI thread only.
  static bool focused;

  PositionPad(double x, double y, double aspect, QList<CaptionPlace> others, OnChange onChange,
              QWidget* parent = nullptr);
  ~PositionPad() override;

  void setPosition(double x, double y);
  void setAspect(double aspect);
  void setOthers(QList<CaptionPlace> others);
  double x() const { return x_; }
  double y() const { return y_; }
  double aspect() const { return aspect_; }
  const QList<CaptionPlace>& others() const { return others_; }
  bool dragging() const { return dragging_; }

  // Geometry, in points.
  static constexpr double padHeight = 84;
  static double padWidth(double aspect);
  static double barWidth(double padWidth);
  // The bar drawn for a place on a pad of a width, kept inside the pad.
  static QRectF barRect(double x, double y, double padWidth);
  // A dragged coordinate to a stored one: kept within 0.05...0.95, and onto a
  // guide line when within 0.035 of it.
  static double snap(double value);
  // "Horizontal 50%, vertical 85%".
  static QString accessibleValue(double x, double y);

  // The accessibility actions; each keeps the position within 0.05...0.95.
  void moveBy(double dx, double dy);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

signals:
  void began();
  void ended();

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void report(QPointF at);
  void endDrag();
  QRectF padRect() const;

  double x_;
  double y_;
  double aspect_;
  QList<CaptionPlace> others_;
  OnChange onChange_;
  bool dragging_ = false;
  bool holdsFlag_ = false;
  AnimatedValue tint_{0.0};  // 0 ink, 1 brand while dragging
};
