#pragma once

#include <QJsonObject>
#include <QList>

// A stretch of time in seconds; empty when end <= start.
struct TimeRange {
  double start = 0;
  double end = 0;

  double length() const { return end - start; }
  bool operator==(const TimeRange&) const = default;
};

size_t qHash(const TimeRange& range, size_t seed = 0) noexcept;
QJsonObject toJson(const TimeRange& range);
TimeRange timeRangeFromJson(const QJsonObject& object);

// Pause detection settings of a document; new documents start with -35 dB, 0.6 s and 0.15 s.
struct SilenceSettings {
  double threshold = -35;
  double minimum = 0.6;
  double padding = 0.15;

  bool operator==(const SilenceSettings&) const = default;
};

size_t qHash(const SilenceSettings& settings, size_t seed = 0) noexcept;
QJsonObject toJson(const SilenceSettings& settings);
SilenceSettings silenceSettingsFromJson(const QJsonObject& object);

namespace SilenceDetector {

// Sorted, non-empty, non-overlapping ranges covering the same time (gaps under 0.1 ms close).
QList<TimeRange> merged(QList<TimeRange> ranges);

// The cut list: pauses shrunk by `padding` (kept whole at the media's edges) plus the removed ranges.
QList<TimeRange> cuts(const QList<TimeRange>& silences, double padding, double duration,
                      const QList<TimeRange>& extra);

}  // namespace SilenceDetector

// The kept source segments, back to back on the shorter output time line.
struct TimeMap {
  // Which side of a cut a source time inside it belongs to: the next kept
  // segment (word starts) or the previous one (word ends).
  enum class Lean { forward, backward };

  double duration = 0;
  QList<TimeRange> segments;
  QList<double> starts;

  TimeMap() = default;
  // Empty segments are dropped; with none left the whole duration is kept.
  TimeMap(double duration, const QList<TimeRange>& segments);

  // The map left after removing the cuts, segment edges snapped to the frame grid.
  static TimeMap cutting(const QList<TimeRange>& cuts, double duration, double frame, double shortest);

  double output(double time, Lean lean) const;
  // Whether a source time lies in a kept segment, its edges included.
  bool keeps(double time) const;
  double source(double outputTime) const;
  double outputDuration() const;
  // Seconds cut away.
  double removed() const;

  bool operator==(const TimeMap&) const = default;
};
