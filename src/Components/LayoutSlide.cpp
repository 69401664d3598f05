/*
 * Animates layouts by offset: play lets the layouts set the final geometry, then gives each moved
 * widget a track whose glide starts as the difference from its old place and runs out to zero. One
 * linear animation serves as the clock. Both tick and the event filter call retarget and then
 * apply, so a layout change in mid-slide becomes a new target. The applying_ flag marks geometry
 * changes made here, which the filter must ignore.
 */
#include "Components/LayoutSlide.h"

#include "Components/Transition.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::vector<double> numbers(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

std::vector<double> difference(const QRect& a, const QRect& b) {
  std::vector<double> d = numbers(a);
  const std::vector<double> e = numbers(b);
  for (size_t i = 0; i < d.size(); ++i) d[i] -= e[i];
  return d;
}

QRectF plus(const QRect& r, const std::vector<double>& d) {
  if (d.size() < 4) return QRectF(r);
  return QRectF(r.x() + d[0], r.y() + d[1], r.width() + d[2], r.height() + d[3]);
}

QPoint inWindow(const QWidget* widget) { return widget->mapTo(widget->window(), QPoint(0, 0)); }

}

LayoutSlide::LayoutSlide(QWidget* host, Items items, const MotionPreset& preset, QWidget* ghostLayer)
    : QObject(host), host_(host), ghostLayer_(ghostLayer ? ghostLayer : host), items_(std::move(items)), preset_(preset) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  // Linear because the animation only measures time; the easing lies in each track's glide.
  animation_.setEasingCurve(QEasingCurve::Linear);
  connect(&animation_, &QVariantAnimation::valueChanged, this, &LayoutSlide::tick);
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    // Ends on the exact target, whatever rounding the last tick left, with the filter held off
    // meanwhile.
    applying_ = true;
    for (Track& track : tracks_)
      if (track.widget) track.widget->setGeometry(track.target);
    applying_ = false;
    tracks_.clear();
    // Ghosts still fading stay wiped where the neighbours went.
    updateCovers(false);
  });
}

// The widget's address in hexadecimal, so the key holds only as long as that widget lives.
QString LayoutSlide::keyOf(const QWidget* widget) {
  return QString::number(reinterpret_cast<quintptr>(widget), 16);
}

QVariantAnimation* LayoutSlide::animation() const {
  return animation_.state() == QAbstractAnimation::Stopped ? nullptr : const_cast<QVariantAnimation*>(&animation_);
}

// Seconds since the slide started, and 0 at rest.
double LayoutSlide::now() const {
  return animation_.state() == QAbstractAnimation::Stopped ? 0.0 : animation_.currentTime() / 1000.0;
}

QRect LayoutSlide::inHost(const QWidget* widget) const {
  return QRect(widget->mapTo(host_, QPoint(0, 0)), widget->size());
}

QRectF LayoutSlide::drawn(const QWidget* widget) const {
  for (const Track& track : tracks_)
    if (track.widget == widget) return plus(track.target, track.glide.offset(now()));
  return widget ? QRectF(widget->geometry()) : QRectF();
}

// Must run before the change, while the geometry is still the old one. For a widget in mid-slide
// that is the place the slide last set, not its target.
void LayoutSlide::capture(const QWidget* except) {
  captured_.clear();
  for (const auto& [key, widget] : items_())
    if (widget && widget != except && widget->isVisibleTo(host_)) captured_.insert(key, inHost(widget));
}

void LayoutSlide::play() {
  const QList<Item> items = items_();
  // The layouts from the host down give every item its new place, even one
  // that the slide holds elsewhere now.
  QList<QWidget*> chain;
  // Collects the ancestors outermost first and each one once: an inner layout can place its items
  // properly only after the outer one has sized its widget.
  for (const auto& [key, widget] : items) {
    QList<QWidget*> up;
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
      up.prepend(w);
      if (w == host_) break;
    }
    for (QWidget* w : up)
      if (!chain.contains(w)) chain << w;
  }
  // The moves the layouts make here are the re-aim itself, handled below.
  applying_ = true;
  for (QWidget* w : chain)
    if (QLayout* layout = w->layout()) {
      // activate does nothing on a layout that counts as up to date, and this one doesn't know
      // that the slide moved its items; invalidating forces it to place them again.
      layout->invalidate();
      layout->activate();
    }
  applying_ = false;

  // Has to be read before the animation is stopped below, since a stopped clock reads 0.
  const double t = now();
  // When this is false no track is made, so running slides end too and the widgets stay where the
  // layouts have just put them.
  const bool moves = host_->isVisible() && !Motion::reducesMotion() && preset_.milliseconds() > 0;
  QMap<QString, Track> next;
  for (const auto& [key, widget] : items) {
    if (!moves || !widget || !widget->isVisibleTo(host_)) continue;
    Track track{widget, widget->geometry(), inHost(widget), widget->geometry(), {}, {}};
    const auto flying = tracks_.constFind(key);
    if (flying != tracks_.constEnd() && !flying->glide.empty()) {
      // In flight: the glide goes on, now towards the new place.
      track.swept = flying->swept;
      track.glide = flying->glide;
      track.glide.prune(t);
      track.glide.rebase(t);
      // Keeps the drawn place unchanged at the switch. Drawn at x 130 with target 100, the offset
      // is 30; a new target of 160 adds 100 - 160 = -60, and 160 + 30 - 60 is 130 again. The
      // rebase is needed because the clock restarts at zero.
      track.glide.add(difference(flying->targetHost, track.targetHost), 0, preset_);
    } else if (const auto from = captured_.constFind(key); from != captured_.constEnd() && *from != track.targetHost) {
      track.swept = *from;
      // A row captured at y 40 and now laid out at y 100 starts with an offset of -60. An item
      // without a captured place gets no track and appears at its new place directly.
      track.glide.add(difference(*from, track.targetHost), 0, preset_);
    }
    if (!track.glide.empty()) next.insert(key, track);
  }
  captured_.clear();
  tracks_ = next;
  animation_.stop();
  if (tracks_.isEmpty()) {
    updateCovers();
    return;
  }
  double end = 0;
  for (const Track& track : tracks_) end = std::max(end, track.glide.end());
  // The longest glide sets the run, in milliseconds and at least 1.
  animation_.setDuration(std::max(1, static_cast<int>(std::lround(end * 1000))));
  for (Track& track : tracks_) {
    // The filter stays installed after the slide; without a track for the widget it just passes
    // events on.
    track.widget->installEventFilter(this);
    // Puts the widget back at its old place before anything is painted, so the layout's new place
    // doesn't flash up first.
    apply(track, 0);
  }
  updateCovers();
  animation_.start();
}

// Remembers the rounded rectangle it sets, because retarget detects a layout's interference by
// comparing the geometry with it.
void LayoutSlide::apply(Track& track, double t) {
  track.applied = plus(track.target, track.glide.offset(t)).toRect();
  applying_ = true;
  track.widget->setGeometry(track.applied);
  applying_ = false;
  // Shifts from the parent's to the host's coordinates by the gap between the two targets: (10, 5)
  // in the parent and (10, 105) in the host give (0, 100).
  track.swept |= track.applied.translated(track.targetHost.topLeft() - track.target.topLeft());
}

void LayoutSlide::tick() {
  const double t = now();
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    Track& track = *it;
    if (!track.widget || !track.widget->isVisibleTo(host_)) {
      it = tracks_.erase(it);
      continue;
    }
    // Must come before apply, which overwrites the geometry a layout may have set since the last
    // tick.
    retarget(track, t);
    apply(track, t);
    ++it;
  }
  updateCovers();
}

// The layout placed the widget anew meanwhile: that is its new target.
void LayoutSlide::retarget(Track& track, double t) {
  if (track.widget->geometry() == track.applied) return;
  const QRect targetHost = inHost(track.widget);
  const QRect before = std::exchange(track.targetHost, targetHost);
  track.target = track.widget->geometry();
  // The layout only repeated the known target, so the glide goes on and the following apply puts
  // the widget back on its path.
  if (targetHost == before) return;
  track.glide.add(difference(before, targetHost), t, preset_);
  // A longer run redraws at once (a tick), with the track already re-aimed.
  const int ms = static_cast<int>(std::lround(track.glide.end() * 1000));
  if (ms > animation_.duration()) animation_.setDuration(ms);
}

// A layout that moves a sliding widget is answered at once, before it is drawn there.
bool LayoutSlide::eventFilter(QObject* watched, QEvent* event) {
  // Without the applying_ test, the setGeometry inside apply would call this filter again.
  if (!applying_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    for (Track& track : tracks_)
      if (track.widget == watched && track.widget->isVisible()) {
        const double t = now();
        retarget(track, t);
        apply(track, t);
        break;
      }
  return QObject::eventFilter(watched, event);
}

void LayoutSlide::updateCovers(bool ghosts) {
  QList<QWidget*> shown;
  for (const auto& [key, widget] : items_())
    if (widget && widget->isVisible()) shown << widget;
  const QPoint hostOrigin = inWindow(host_);
  // In a target's coordinates: where the neighbours are drawn now, or, for a
  // ghost, everywhere a sliding neighbour has been.
  const auto coverOf = [&](const QWidget* target, bool swept) {
    QRegion cover;
    const QPoint origin = inWindow(target);
    for (QWidget* widget : shown) {
      if (widget == target || widget->window() != target->window()) continue;
      // Window coordinates link widgets with different parents. For a target at y 100 and a
      // neighbour at y 140, both 60 high, the cover starts at 40 and the clipping below leaves its
      // lowest 20 rows.
      cover += QRect(inWindow(widget) - origin, widget->size());
      if (!swept) continue;
      for (const Track& track : tracks_)
        if (track.widget == widget) cover += track.swept.translated(hostOrigin - origin);
    }
    return cover & QRect(QPoint(0, 0), target->size());
  };
  if (ghosts)
    for (TransitionGhost* ghost : Transition::ghosts(ghostLayer_)) ghost->setCover(coverOf(ghost, true));
  for (QWidget* widget : shown)
    if (auto* effect = qobject_cast<FadeEffect*>(widget->graphicsEffect())) effect->setCover(coverOf(widget, false));
}
