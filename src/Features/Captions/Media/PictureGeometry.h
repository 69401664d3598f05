#pragma once

#include <QSize>

struct AVFormatContext;
struct AVStream;

// How a decoded picture is shown: its pixels widened by their aspect ratio,
// flipped left to right when mirrored, then turned clockwise by a quarter turn.
// Every reader, poster and thumbnail applies it in the same order.
struct PictureGeometry {
  int rotation = 0;          // 0, 90, 180 or 270
  bool mirrored = false;     // flipped left to right before the turn
  double sampleAspect = 1;   // a decoded pixel's width over its height

  bool operator==(const PictureGeometry&) const = default;

  // What the stream's display matrix and sample aspect ratio ask for, read as
  // the ffmpeg program reads them. A matrix that is not a quarter turn with or
  // without a flip gives no turn; an aspect ratio that is missing, zero or
  // beyond 1:10 to 10:1 gives square pixels.
  static PictureGeometry of(const AVFormatContext* input, const AVStream* stream);

  // The decoded picture's width in square pixels (the coded width times the
  // aspect, at least 1).
  int displayWidth(int codedWidth) const;
  // The coded size as shown: square pixels, then turned.
  QSize displaySize(QSize coded) const;
};
