#pragma once

#include "Features/Captions/Engine/VideoFrame.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

// A small picture of the video with the crop drawn over it; dragging moves
// the crop's centre. It never keeps the framing: every pointer position goes
// out through onChange, and the owner passes the stored framing back.
class FramePad : public QWidget {
  Q_OBJECT

public:
  using OnChange = std::function<void(double x, double y)>;

  FramePad(OnChange onChange, QWidget* parent = nullptr);

  void setFrame(const VideoFrame& frame, QSizeF source, const QImage& thumbnail, bool enabled);
  const VideoFrame& frame() const { return frame_; }
  bool dragging() const { return grab_.has_value(); }

  // The pad in points for a source size: 312 wide for sources of 2.08:1 or
  // wider, else 150 high; 16:9 when the source has no height.
  static QSizeF padSize(QSizeF source);
  // The crop rectangle on the pad.
  QRectF cropOnPad() const;
  // "50%, 50%": the centre as whole percentages.
  QString accessibleValue() const;
  void adjust(int direction);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  QRectF padRect() const;
  void report(QPointF location);

  OnChange onChange_;
  VideoFrame frame_;
  QSizeF source_;
  QImage thumbnail_;
  bool enabled_ = false;
  std::optional<QPointF> grab_;
};
