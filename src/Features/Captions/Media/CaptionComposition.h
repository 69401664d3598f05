#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/VideoFrame.h"
#include "Features/Captions/Media/CaptionMedia.h"
#include "Features/Captions/Media/PictureGeometry.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <optional>
#include <vector>

// One kept source range placed on the output time line, in ticks (1/90000 s).
struct CompositionSegment {
  std::int64_t start = 0;        // source time
  std::int64_t end = 0;          // source time
  std::int64_t outputStart = 0;  // output time of start
  bool operator==(const CompositionSegment&) const = default;
  std::int64_t length() const { return end > start ? end - start : 0; }
};

// A source track: the file it is read from and its own time range in source ticks.
// A track with no known end runs to the end of its stream.
struct CompositionTrack {
  QString path;
  std::int64_t start = 0;
  std::optional<std::int64_t> end;
  bool operator==(const CompositionTrack&) const = default;
  bool covers(std::int64_t ticks) const { return ticks >= start && (!end || ticks < *end); }
};

// A linear change of the sound's gain over [start, start + duration) output ticks.
struct VolumeRamp {
  std::int64_t start = 0;
  std::int64_t duration = 0;
  double from = 1.0;
  double to = 1.0;
  bool operator==(const VolumeRamp&) const = default;
};

// How the decoded picture becomes an output frame: square pixels, a mirror
// and a clockwise quarter turn, then the shown part of the upright picture
// (its pixels), scaled to the render size.
struct PictureTransform {
  int rotation = 0;
  QRectF crop;
  bool mirrored = false;
  double sampleAspect = 1;
  bool operator==(const PictureTransform&) const = default;
  PictureGeometry geometry() const { return {rotation, mirrored, sampleAspect}; }
};

// The wanted framing in upright source pixels: the crop and the output size.
struct CompositionFraming {
  QRectF crop;
  QSize output;
};

// The kept segments of a file played back to back: a plan that the video and
// audio readers follow. Copies are independent; nothing here holds a file open.
struct CaptionComposition {
  std::vector<CompositionSegment> segments;
  std::optional<CompositionTrack> picture;
  std::optional<CompositionTrack> sound;
  std::vector<std::int64_t> seams;             // output ticks where one segment ends and the next begins
  std::vector<VolumeRamp> ramps;               // the fades at the seams; empty without sound or seams
  std::optional<PictureTransform> transform;   // absent without a picture track
  QSizeF renderSize;
  AVRational frameDuration{1000, 30000};       // seconds per output frame
  std::int64_t duration = 0;                   // output ticks: the sum of the segment lengths

  bool hasAudioMix() const { return !ramps.empty(); }
  double frameSeconds() const { return av_q2d(frameDuration); }
  // Output frames at i x frameDuration that start before the end.
  std::int64_t frameCount() const;
  // Output time of frame i, in ticks rounded to the nearest.
  std::int64_t frameTicks(std::int64_t index) const;
  // The first frame whose time is at or after the given output ticks.
  std::int64_t frameAtOrAfter(std::int64_t ticks) const;
  // Index of the segment holding the output time, or -1 outside every segment.
  int segmentAt(std::int64_t outputTicks) const;
  // The sound's gain at an output time: 1 except within the seam fades; where
  // two fades overlap (a segment shorter than both), the smaller gain.
  double gainAt(double outputSeconds) const;

  // Places segments (source seconds) back to back, fades every seam and sets
  // up the picture transform. Opens the files to read their tracks; throws
  // LibAv::ReadError when one cannot be read. audio: a separate sound file on
  // the media's source time line, used only when the media has sound.
  static CaptionComposition make(const CaptionMedia& media, const std::vector<std::pair<double, double>>& segments,
                                 const std::optional<QString>& audio = std::nullopt,
                                 const std::optional<CompositionFraming>& framing = std::nullopt);

  // The same from a document's time map: its kept segments, in order.
  static CaptionComposition make(const CaptionMedia& media, const TimeMap& map,
                                 const std::optional<QString>& audio = std::nullopt,
                                 const std::optional<CompositionFraming>& framing = std::nullopt);

  // The document's framing, applied to the media's display size.
  static CaptionComposition make(const CaptionMedia& media, const TimeMap& map, const std::optional<QString>& audio,
                                 const std::optional<VideoFrame>& frame);
  static CompositionFraming framing(const VideoFrame& frame, QSizeF size);

  // The arithmetic of make() without opening files: the tracks are given.
  static CaptionComposition place(const std::vector<std::pair<double, double>>& segments,
                                  const std::optional<CompositionTrack>& picture,
                                  const std::optional<CompositionTrack>& sound, double frameRate);
  // Sets transform and renderSize for a picture of the given decoded size and
  // geometry; media is the upright display size that the framing refers to.
  static void frame(CaptionComposition& composition, QSize decoded, const PictureGeometry& geometry, QSizeF media,
                    const std::optional<CompositionFraming>& framing);
  // The same for square pixels turned clockwise by rotation.
  static void frame(CaptionComposition& composition, QSize decoded, int rotation, QSizeF media,
                    const std::optional<CompositionFraming>& framing);
};

namespace CompositionConstants {
inline constexpr std::int64_t fadeTicks = 1080;  // 12 ms on each side of a seam
}
