/*
 * Maps times in the source media to times on the shorter output time line and back, once stretches
 * have been cut out. Silences and removed ranges go through cuts(), which pads, clamps and merges
 * them. TimeMap::cutting() then inverts the cut list into kept segments on the frame grid. The
 * constructor pairs each segment with its output start, and the lookups binary-search these two
 * parallel lists, so segments must be ascending and must not overlap.
 */
#include "Core/TimeMap.h"

#include "Core/JsonFields.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

size_t qHash(const TimeRange& range, size_t seed) noexcept { return qHashMulti(seed, range.start, range.end); }

QJsonObject toJson(const TimeRange& range) {
  return {{QStringLiteral("start"), JsonFields::finite(range.start, u"start")},
          {QStringLiteral("end"), JsonFields::finite(range.end, u"end")}};
}

TimeRange timeRangeFromJson(const QJsonObject& object) {
  return {JsonFields::number(object, u"start"), JsonFields::number(object, u"end")};
}

size_t qHash(const SilenceSettings& s, size_t seed) noexcept {
  return qHashMulti(seed, s.threshold, s.minimum, s.padding);
}

QJsonObject toJson(const SilenceSettings& s) {
  return {{QStringLiteral("threshold"), JsonFields::finite(s.threshold, u"threshold")},
          {QStringLiteral("minimum"), JsonFields::finite(s.minimum, u"minimum")},
          {QStringLiteral("padding"), JsonFields::finite(s.padding, u"padding")}};
}

SilenceSettings silenceSettingsFromJson(const QJsonObject& object) {
  return {JsonFields::number(object, u"threshold"), JsonFields::number(object, u"minimum"),
          JsonFields::number(object, u"padding")};
}

namespace SilenceDetector {

// One sweep over the ranges by start, growing the last result while the next range touches it:
// 1–2, 1.5–3 and 3.00005–4 become 1–4.
QList<TimeRange> merged(QList<TimeRange> ranges) {
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
  QList<TimeRange> result;
  result.reserve(ranges.size());
  for (const TimeRange& r : ranges) {
    if (r.end <= r.start) continue;
    // The larger end wins because a range can lie inside the previous one: 0–10 followed by 2–3
    // must stay 0–10.
    if (!result.isEmpty() && r.start <= result.last().end + 0.0001)
      result.last().end = std::max(result.last().end, r.end);
    else
      result.append(r);
  }
  return result;
}

QList<TimeRange> cuts(const QList<TimeRange>& silences, double padding, double duration,
                      const QList<TimeRange>& extra) {
  QList<TimeRange> list;
  list.reserve(silences.size() + extra.size());
  for (const TimeRange& s : silences) {
    // With 0.15 padding and a 10 s duration, a silence of 4–5 becomes 4.15–4.85, but 9–10 becomes
    // 9.15–10, since no speech follows that needs room.
    const double end = s.end >= duration - 0.001 ? duration : s.end - padding;
    const double start = s.start <= 0.001 ? 0 : s.start + padding;
    // Padding can use up a short pause or even reverse it; what is left must exceed 20 ms to be
    // worth a cut.
    if (end - start > 0.02) list.append({start, end});
  }
  // Ranges removed explicitly get neither padding nor the 20 ms limit.
  for (const TimeRange& r : extra)
    if (r.end > r.start) list.append(r);
  // A range wholly outside the media turns empty or reversed here (12–13 in 10 s becomes 12–10),
  // and merged() then drops it.
  for (TimeRange& r : list) {
    if (r.start < 0) r.start = 0;
    if (r.end >= duration) r.end = duration;
  }
  return merged(std::move(list));
}

}  // namespace SilenceDetector

// Segments 0–2 and 5–9 give starts 0 and 2. The input isn't sorted here, so the caller must pass
// it in order.
TimeMap::TimeMap(double duration_, const QList<TimeRange>& given) : duration(duration_) {
  segments.reserve(given.size());
  for (const TimeRange& s : given)
    if (s.end > s.start) segments.append(s);
  if (segments.isEmpty()) segments.append({0, duration});
  starts.reserve(segments.size());
  double at = 0;
  for (const TimeRange& s : segments) {
    starts.append(at);
    at += s.length();
  }
}

TimeMap TimeMap::cutting(const QList<TimeRange>& cuts, double duration, double frame, double shortest) {
  const QList<TimeRange> sorted = SilenceDetector::merged(cuts);
  // Cuts shorter than a frame are skipped; the 1 ms floor still applies when frame is 0.
  const double ignoredBelow = std::max(frame, 0.001);
  QList<TimeRange> kept;
  double cursor = 0;
  for (const TimeRange& cut : sorted) {
    if (cut.length() < ignoredBelow) continue;
    if (cut.start > cursor) kept.append({cursor, cut.start});
    // A cut ending before 0 must not pull the cursor back.
    cursor = std::max(cursor, cut.end);
  }
  if (duration > cursor) kept.append({cursor, duration});
  // Cutting everything gives a map that keeps the whole duration, not an empty one.
  if (kept.isEmpty()) return TimeMap(duration, {});

  // Rounds to the nearest frame: with 0.04 s frames 1.03 becomes 1.04. The result is capped
  // because rounding up can pass the end; a frame of 0 turns snapping off.
  const auto snap = [&](double t) {
    const double snapped = frame > 0 ? std::round(t / frame) * frame : t;
    return std::min(snapped, duration);
  };
  // The small allowance keeps a piece of exactly the minimum length despite floating-point error.
  const double minimum = std::max(frame, shortest) - 0.0001;
  QList<TimeRange> snapped;
  snapped.reserve(kept.size());
  for (const TimeRange& s : kept) {
    // The media's own edges aren't snapped, so a partial last frame isn't lost.
    const double start = s.start <= 0 ? 0 : snap(s.start);
    const double end = s.end >= duration - 0.0001 ? duration : snap(s.end);
    if (end - start >= minimum) snapped.append({start, end});
  }
  return TimeMap(duration, snapped);
}

double TimeMap::outputDuration() const {
  if (segments.isEmpty()) return 0;
  return starts.last() + segments.last().length();
}

// With segments 0–2 and 5–9, 6 maps to 3, and 3, inside the cut, maps to the join at 2. A
// default-constructed map returns times unchanged.
double TimeMap::output(double t, Lean lean) const {
  if (segments.isEmpty()) return t;
  if (t >= segments.last().end) return outputDuration();
  auto it = std::upper_bound(segments.cbegin(), segments.cend(), t,
                             [](double value, const TimeRange& s) { return value < s.start; });
  // The segment before the first one starting after t is the last that can contain t.
  const qsizetype i = it == segments.cbegin() ? 0 : (it - segments.cbegin()) - 1;
  const TimeRange& s = segments[i];
  if (t < s.start) return 0;
  if (t < s.end) return starts[i] + (t - s.start);
  if (lean == Lean::backward) return starts[i] + s.length();
  return i + 1 < segments.size() ? starts[i + 1] : outputDuration();
}

bool TimeMap::keeps(double t) const {
  if (segments.isEmpty()) return true;
  auto it = std::upper_bound(segments.cbegin(), segments.cend(), t,
                             [](double value, const TimeRange& s) { return value < s.start; });
  return it != segments.cbegin() && t <= (it - 1)->end;
}

// Inverse of output() for kept times: with segments 0–2 and 5–9, 3 gives 6. The join at 2 gives 5,
// the start of the later segment. Values outside the output are held to the first start or the
// last end.
double TimeMap::source(double o) const {
  if (segments.isEmpty()) return o;
  auto it = std::upper_bound(starts.cbegin(), starts.cend(), o);
  const qsizetype i = it == starts.cbegin() ? 0 : (it - starts.cbegin()) - 1;
  const TimeRange& s = segments[i];
  return s.start + std::min(std::max(0.0, o - starts[i]), s.length());
}

double TimeMap::removed() const {
  double kept = 0;
  for (const TimeRange& s : segments) kept += s.length();
  return std::max(0.0, duration - kept);
}
