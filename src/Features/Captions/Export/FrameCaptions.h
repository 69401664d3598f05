#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

// What an export pass draws over its frames: the captions on screen at an
// output time. Frames whose area is empty are written untouched.
struct FrameCaptions {
  // The part of a frame of the given size that the captions cover at t
  // (seconds on the output time line), in frame pixels; empty when nothing shows.
  std::function<QRect(double t, QSize frame)> area;
  // Paints the captions at t. The painter's coordinates are frame pixels; it
  // may be clipped to the area.
  std::function<void(QPainter& painter, double t, QSize frame)> paint;
  // Optional, asked after area for the same t: bytes that are equal for two
  // frames exactly when paint draws the same pixels over the same area; empty
  // when that is not known. Lets a still caption be converted once.
  std::function<QByteArray(double t, QSize frame)> look;
  // Optional, asked after area for the same t: when paint draws nothing but
  // one image, unscaled at whole pixels and fully opaque, that image with the
  // part of it drawn and where that part lands (frame pixels); none otherwise.
  // Lets a blender read the caption's pixels without painting them first.
  struct Picture {
    QImage image;
    QRect source;  // in the image
    QPoint at;     // top left of the source in the frame
  };
  std::function<std::optional<Picture>(double t, QSize frame)> picture;
  // Optional: captions that draw the same and share no state with these, for
  // another thread (each is used from one thread at a time). Without it these
  // are the only ones, and a pass draws on one thread.
  std::function<FrameCaptions()> another;

  // The area at t kept inside the frame; empty when these draw nothing.
  QRect areaWithin(double t, QSize frame) const {
    if (!area || !paint) return {};
    return area(t, frame).intersected(QRect(QPoint(0, 0), frame));
  }
};
