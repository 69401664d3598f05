#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

// One cue as the timeline strip shows it, in output seconds.
struct CaptionTrackBlock {
  QUuid id;
  double start = 0;
  // The spoken end: the end of the cue's last word.
  double end = 0;
  // The end on screen, which can lie after `end`.
  double shown = 0;
  QString text;
  // The cue carries a caption position of its own.
  bool placed = false;

  bool operator==(const CaptionTrackBlock&) const = default;
};

// Which part of a block the pointer holds.
enum class CaptionTrackGrab { start, end, move };

// The strip's numbers: x = (t - origin) * scale + 12 between 12 pt margins.
namespace CaptionTrackRules {

inline constexpr double margin = 12;
inline constexpr double maxScale = 600;
inline constexpr double edgeReach = 6;
inline constexpr double shortestCue = 0.1;

inline double x(double t, double origin, double scale) { return (t - origin) * scale + margin; }
inline double time(double x, double origin, double scale) { return (x - margin) / scale + origin; }
double visibleSpan(double width, double scale);

// The scale after a fit: a first view (scale 0) shows the whole document or its
// first 12 s; never less than fit-to-width, never more than 600 pt/s.
double fittedScale(double scale, double width, double duration);
double clampedOrigin(double origin, double duration, double span);
// Zoom by a factor, keeping fit-to-width and 600 pt/s as the limits.
double zoomedScale(double scale, double factor, double width, double duration);

// The label step and the tick step of the ruler, in seconds.
std::pair<double, double> rulerSteps(double scale);
QString rulerLabel(double seconds);

struct Hit {
  int index = -1;
  CaptionTrackGrab grab = CaptionTrackGrab::move;

  bool operator==(const Hit&) const = default;
};
// The block part at a point of a strip `height` tall: the nearest edge within
// 6 pt wins, else the body under the point.
std::optional<Hit> grab(const QList<CaptionTrackBlock>& blocks, QPointF p, double height, double origin, double scale);

// The index of the block on screen at t (its start <= t < its shown end).
std::optional<int> blockAt(const QList<CaptionTrackBlock>& blocks, double t);

// An edge within 6 pt of the playhead lands on it.
double snapped(double t, double playhead, double origin, double scale);

// The origin that puts the playhead at 10 % of the view while playing, in the middle while paused.
double followingOrigin(double t, double span, double duration, bool playing);

enum class Side { left, right };
// Where the "Back to playhead" pill shows: only while free, with the playhead out of view.
std::optional<Side> returnSide(bool following, bool gliding, double duration, double scale, double playhead,
                               double origin, double width);

// A retime gesture as captured at the press.
struct Drag {
  QUuid id;
  CaptionTrackGrab grab = CaptionTrackGrab::move;
  double start = 0;
  double end = 0;
  double anchor = 0;
  double lower = 0;
  double upper = 0;
  bool moved = false;

  bool operator==(const Drag&) const = default;
};
// The drag of block `index`: its neighbours' spoken ends and starts bound a move.
Drag pressDrag(const QList<CaptionTrackBlock>& blocks, int index, CaptionTrackGrab grab, double anchor, double duration);
// Start and end for the pointer `delta` seconds from the anchor; edges snap
// through `snap` after the limits, a moved block never snaps.
template <class Snap>
std::pair<double, double> dragged(const Drag& d, double delta, double duration, Snap snap);

}

template <class Snap>
std::pair<double, double> CaptionTrackRules::dragged(const Drag& d, double delta, double duration, Snap snap) {
  switch (d.grab) {
    case CaptionTrackGrab::start:
      return {snap(std::min(d.end - shortestCue, std::max(0.0, d.start + delta))), d.end};
    case CaptionTrackGrab::end:
      return {d.start, snap(std::max(d.start + shortestCue, std::min(d.end + delta, duration)))};
    case CaptionTrackGrab::move: {
      const double shift = std::min(d.upper - d.end, std::max(d.lower - d.start, delta));
      return {d.start + shift, d.end + shift};
    }
  }
  return {d.start, d.end};
}
