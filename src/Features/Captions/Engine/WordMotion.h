#pragma once

#include <QList>

struct CaptionStyle;

// The per-word motion of one drawn moment, handed from drawing to painting.
struct WordMotion {
  QList<double> scales;  // about each word's own centre; 1 = unscaled
  QList<double> lifts;   // upward shift in pixels
  int visible = 0;       // words drawn at all, counted from the first

  // Every word still and shown.
  static WordMotion still(int words) {
    return {QList<double>(words, 1.0), QList<double>(words, 0.0), words};
  }

  bool operator==(const WordMotion&) const = default;
};

// The caption-wide motion at one moment.
struct CaptionMotion {
  double alpha = 1;
  double lift = 0;  // pixels, up positive
  double scale = 1;

  bool operator==(const CaptionMotion&) const = default;
};

// The motion curves of entrance, exit and word effects. Times are seconds of
// output time; durations below 0.01 s count as 0.01 s.
namespace WordMotions {

// Entrance and exit of a caption shown from `start` to `end`, at time t.
CaptionMotion entrance(const CaptionStyle& style, double start, double end, double t, double em) noexcept;

// dt is the time since the active word started; duration and amount are the
// style's wordDuration and wordAmount.
double pop(double dt, double duration, double amount) noexcept;     // scale
double bounce(double dt, double duration) noexcept;                 // lift in units of em x amount
double appear(double dt, double duration, double amount) noexcept;  // scale

// The scale a popped word rests at while it stays active.
inline double popResting(double amount) noexcept { return 1 + 0.6 * amount; }

}  // namespace WordMotions
