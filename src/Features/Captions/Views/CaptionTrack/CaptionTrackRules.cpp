/*
 * Holds the strip's arithmetic as functions without state: scale and origin limits, ruler steps,
 * hit testing, snapping, following and drag bounds. The view passes in its current scale, origin
 * and blocks and keeps the results. Times are output seconds and scales are points per second.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"

#include <algorithm>
#include <cmath>

namespace CaptionTrackRules {

// The lower bounds keep the span finite and positive even for a strip narrower than its margins or
// a scale of 0.
double visibleSpan(double width, double scale) { return std::max(width - 2 * margin, 1.0) / std::max(scale, 0.001); }

double fittedScale(double scale, double width, double duration) {
  if (!(duration > 0) || !(width > 0)) return scale;
  const double room = std::max(width - 2 * margin, 1.0);
  const double fit = room / duration;
  // At width 624 the room is 600: a 60 s document fits at 10 pt/s but opens at 50, showing 12 s,
  // while a 5 s one opens at its fit of 120.
  if (scale == 0) scale = std::max(fit, room / 12);
  return std::min(maxScale, std::max(scale, fit));
}

double clampedOrigin(double origin, double duration, double span) {
  // When the span exceeds the duration the upper limit is 0, so a short document stays at the left
  // margin.
  const double o = std::min(std::max(0.0, origin), std::max(0.0, duration - span));
  return std::isnan(o) ? 0 : o;
}

double zoomedScale(double scale, double factor, double width, double duration) {
  const double fit = duration > 0 ? std::max(width - 2 * margin, 1.0) / duration : 1;
  return std::min(maxScale, std::max(fit, scale * factor));
}

std::pair<double, double> rulerSteps(double scale) {
  double label = 600;
  // Takes the first step whose labels lie at least 64 pt apart. At 10 pt/s, 5 s gives 50 and 10 s
  // gives 100, so labels come every 10 s and ticks every 2 s.
  for (double b : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600})
    if (b * scale >= 64) {
      label = b;
      break;
    }
  return {label, label >= 5 ? label / 5 : label / 2};
}

QString rulerLabel(double seconds) {
  // Rounding comes before the split, so 3599.6 s reads 1:00:00 and not 59:60.
  const long long s = std::llround(std::max(seconds, 0.0));
  if (s < 3600) return QString::asprintf("%lld:%02lld", s / 60, s % 60);
  return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

std::optional<Hit> grab(const QList<CaptionTrackBlock>& blocks, QPointF p, double height, double origin, double scale) {
  if (p.y() < 18 || p.y() > height - 2) return std::nullopt;
  std::optional<Hit> best;
  double bestDistance = 0;
  for (int i = 0; i < blocks.size(); ++i) {
    const double xs = x(blocks[i].start, origin, scale);
    const double xe = x(blocks[i].end, origin, scale);
    if (p.x() < xs - edgeReach || p.x() > xe + edgeReach) continue;
    const double ds = std::abs(p.x() - xs), de = std::abs(p.x() - xe);
    const double d = std::min(ds, de);
    if (d <= edgeReach) {
      // The strict comparison leaves an edge shared by two touching blocks with the earlier one.
      if (!best || bestDistance > d) {
        best = Hit{i, de < ds ? CaptionTrackGrab::end : CaptionTrackGrab::start};
        bestDistance = d;
      }
    } else if (xs < p.x() && p.x() < xe && !best) {
      best = Hit{i, CaptionTrackGrab::move};
      // One more than the reach, so an edge of a later block still beats this body.
      bestDistance = edgeReach + 1;
    }
  }
  return best;
}

std::optional<int> blockAt(const QList<CaptionTrackBlock>& blocks, double t) {
  // Needs blocks sorted by start. Only the last block starting at or before t is tested.
  const auto after = std::upper_bound(blocks.begin(), blocks.end(), t,
                                      [](double v, const CaptionTrackBlock& b) { return v < b.start; });
  if (after == blocks.begin()) return std::nullopt;
  const auto found = std::prev(after);
  if (t < found->shown) return int(found - blocks.begin());
  return std::nullopt;
}

double snapped(double t, double playhead, double origin, double scale) {
  if (std::isfinite(playhead) && std::abs(x(t, origin, scale) - x(playhead, origin, scale)) <= edgeReach)
    return playhead;
  return t;
}

double followingOrigin(double t, double span, double duration, bool playing) {
  const double lead = span * (playing ? 0.1 : 0.5);
  return std::min(std::max(0.0, t - lead), std::max(0.0, duration - span));
}

std::optional<Side> returnSide(bool following, bool gliding, double duration, double scale, double playhead,
                               double origin, double width) {
  if (following || gliding || !(duration > 0) || !(scale > 0) || playhead < 0) return std::nullopt;
  const double px = x(playhead, origin, scale);
  if (px < 11) return Side::left;
  if (px > width - 11) return Side::right;
  return std::nullopt;
}

Drag pressDrag(const QList<CaptionTrackBlock>& blocks, int index, CaptionTrackGrab grab, double anchor,
               double duration) {
  const CaptionTrackBlock& b = blocks[index];
  double previousEnd = 0;
  // The 1 ms tolerance lets blocks that touch, apart from rounding, count as neighbours.
  for (int i = int(blocks.size()) - 1; i >= 0; --i)
    if (i != index && blocks[i].end <= b.start + 0.001) {
      previousEnd = blocks[i].end;
      break;
    }
  double nextStart = duration;
  for (int i = 0; i < blocks.size(); ++i)
    if (i != index && blocks[i].start >= b.end - 0.001) {
      nextStart = blocks[i].start;
      break;
    }
  // The bounds are widened to the block itself, so a shift of 0 stays allowed even when blocks
  // overlap. A block at 3 to 5 s between neighbours ending at 2 and starting at 7 can move from -1
  // to +2 s.
  return Drag{b.id, grab, b.start, b.end, anchor, std::min(previousEnd, b.start), std::max(nextStart, b.end), false};
}

}
