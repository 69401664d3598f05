/*
 * Draws the playhead on an overlay that repaints only narrow strips of itself. The loaded flag,
 * the mapping and the time arrive through separate setters; each drops an unchanged value and
 * otherwise calls place(), which works out the new x and schedules painting. paintEvent draws at
 * the x that place() stored.
 */
#include "Features/Captions/Views/CaptionTrack/PlayheadLane.h"

#include "Core/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

PlayheadLane::PlayheadLane(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

double PlayheadLane::xAt(const Track& track, double t) {
  if (track.pinned) return *track.pinned;
  // The floor avoids dividing by zero. With from 100, to 500 and duration 10, a t of 2.5 gives
  // 200, and a t past 10 stays at 500.
  const double duration = std::max(0.001, track.duration);
  return track.from + (track.to - track.from) * std::clamp(t, 0.0, duration) / duration;
}

void PlayheadLane::attach(bool hasItem) {
  if (hasItem_ == hasItem) return;
  hasItem_ = hasItem;
  place();
}

void PlayheadLane::showTrack(const std::optional<Track>& track) {
  if (track == track_) return;
  track_ = track;
  place();
}

void PlayheadLane::setTime(double t) {
  if (!std::isfinite(t) || t == time_) return;
  time_ = t;
  place();
}

std::optional<double> PlayheadLane::headX() const {
  if (!track_ || !hasItem_) return std::nullopt;
  return xAt(*track_, time_);
}

QRect PlayheadLane::headRect(double x) const {
  return QRectF(x - headWidth / 2 - 1, 0, headWidth + 2, height()).toAlignedRect();
}

void PlayheadLane::place() {
  const std::optional<double> x = headX();
  // drawnX_ stays as it was on a skipped move, so tiny steps add up until they reach the
  // threshold.
  if (x && drawnX_ && std::abs(*x - *drawnX_) < 0.01) return;
  if (drawnX_) update(headRect(*drawnX_));
  if (x) update(headRect(*x));
  drawnX_ = x;
}

void PlayheadLane::paintEvent(QPaintEvent*) {
  if (!drawnX_) return;
  const double x = *drawnX_, h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Theme::ink);
  // The dot sits at the top and the line ends at its centre.
  p.drawRect(QRectF(x - 0.75, 4, 1.5, std::max(0.0, h - 4)));
  p.drawEllipse(QRectF(x - 4, 0, 8, 8));
}
