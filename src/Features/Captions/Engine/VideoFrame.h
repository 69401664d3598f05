#pragma once

#include <QJsonObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

enum class FrameShape { original, vertical, square, portrait, landscape };

QString toString(FrameShape shape);
std::optional<FrameShape> frameShapeFrom(QStringView name);
QList<FrameShape> allFrameShapes();
// "Original", "9:16", "1:1", "4:5", "16:9".
QString label(FrameShape shape);
// Width over height; none for `original`, which keeps the source's aspect.
std::optional<double> targetAspect(FrameShape shape);

// Which part of the source picture goes into the output, and how large it is.
// Geometry is in source pixels from the top-left corner.
struct VideoFrame {
  FrameShape shape = FrameShape::original;
  double zoom = 1;
  double x = 0.5;
  double y = 0.5;

  // Always inside the source; a centre too close to an edge is pushed inwards.
  QRectF cropIn(const QSizeF& source) const;
  // The crop at its own resolution when its shorter side has 1080 pixels or
  // more, else enlarged towards 1080 (never past the source); even sides.
  QSizeF outputFor(const QSizeF& source) const;

  bool operator==(const VideoFrame&) const = default;
};

size_t qHash(const VideoFrame& frame, size_t seed = 0) noexcept;
QJsonObject toJson(const VideoFrame& frame);
VideoFrame videoFrameFromJson(const QJsonObject& object);
