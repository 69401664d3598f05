/*
 * Draws the ruler, waveform and blocks into a cached pixmap and handles the strip's pointer, wheel
 * and pinch input. The playhead is handed to a separate lane widget, so its motion needs no new
 * pixmap. Scale and origin place everything: fit sets the scale, clampOrigin limits the origin,
 * and redraw marks the pixmap stale. Each frame tick reads the player clock, scrolls or glides to
 * follow it and finds the playing block. A press starts either a block drag, reported through
 * onBegin, onRetime and onEnd, or a scrub, reported through onSeek.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionTrackView.h"

#include "Components/FrameClock.h"
#include "Core/Allo.h"
#include "Core/Theme.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"
#include "Features/Captions/Views/CaptionTrack/PlayheadLane.h"
#include "Features/Captions/Views/CaptionTrack/PlayheadReturn.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace CaptionTrackRules;

namespace {

QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

const QColor white = Qt::white;

}

CaptionTrackView::CaptionTrackView(PlayerClock* playback, QWidget* parent)
    : QWidget(parent),
      playback_(playback),
      lane_(new PlayheadLane(this)),
      back_(new PlayheadReturn(this)),
      ticker_(new FrameTicker(this, 0, [this](double now) { frameTick(now); })),
      seenSeeks_(playback->seeks()) {
  // Without tracking, moves with no button held would not arrive and hover would not work.
  setMouseTracking(true);
  setAccessibleName(QStringLiteral("Caption timeline"));
  back_->onPress = [this] { returnToPlayhead(); };
}

CaptionTrackView::~CaptionTrackView() = default;

void CaptionTrackView::updateContent(const std::optional<QUuid>& project, const QList<Block>& blocks, double duration,
                                     const TimeMap& map, std::shared_ptr<const Waveform> waveform) {
  // Another document, or having had none, starts a fresh view. Scale 0 tells fittedScale to choose
  // the opening scale.
  if (project != project_ || !project_) {
    project_ = project;
    origin_ = 0;
    scale_ = 0;
    hover_.reset();
    following_ = true;
    glide_.reset();
  }
  const bool changed = blocks != blocks_ || duration != duration_ || bool(waveform) != bool(waveform_) || !(map == map_);
  blocks_ = blocks;
  duration_ = duration;
  map_ = map;
  waveform_ = std::move(waveform);
  // Runs even if nothing changed, because the reset above may have left the scale at 0.
  fit();
  if (changed) {
    // The playing block is looked up again here because a retime can move a block under or away
    // from a resting playhead.
    const auto at = blockAt(blocks_, playhead_);
    playingID_ = at ? std::optional(blocks_[*at].id) : std::nullopt;
    redraw();
    layoutLane();
  }
}

void CaptionTrackView::fit() {
  // Until both duration and width are known the scale is left alone; at 0 it also disables hit
  // testing, zooming and drawing.
  if (!(duration_ > 0) || !(width() > 0)) return;
  const double before = scale_;
  scale_ = fittedScale(scale_, width(), duration_);
  if (scale_ != before) redraw();
  clampOrigin();
}

// Code that moves the origin calls this afterwards, to restore the limits and shift the lane's
// track along. With 60 s of output and a 12 s span, the origin stays within 0 to 48.
void CaptionTrackView::clampOrigin() {
  const double before = origin_;
  origin_ = clampedOrigin(origin_, duration_, span());
  if (origin_ != before) redraw();
  layoutLane();
}

void CaptionTrackView::layoutLane() {
  const QRect frame(6, 10, std::max(0, width() - 12), std::max(0, height() - 16));
  if (lane_->geometry() != frame) lane_->setGeometry(frame);
  if (duration_ > 0 && scale_ > 0) {
    // The lane's own coordinates begin 6 pt into the strip, hence the subtraction.
    PlayheadLane::Track track{xOf(0) - 6, xOf(duration_) - 6, duration_, std::nullopt};
    if (pinned_) track.pinned = xOf(*pinned_) - 6;
    lane_->showTrack(track);
  } else {
    lane_->showTrack(std::nullopt);
  }
}

void CaptionTrackView::updateReturn() {
  const auto side = returnSide(following_, glide_.has_value(), duration_, scale_, playhead_, origin_, width());
  back_->showSide(side, playhead_, QRectF(0, 22, width(), height() - 28));
}

void CaptionTrackView::redraw() {
  // Only marks the pixmap; several calls before the next paint cost one drawing.
  layerDirty_ = true;
  update();
}

void CaptionTrackView::stopFollowing() {
  following_ = false;
  glide_.reset();
  updateReturn();
}

void CaptionTrackView::resizeEvent(QResizeEvent*) {
  fit();
  layoutLane();
  updateReturn();
  redraw();
}

double CaptionTrackView::playerNow() const {
  const double t = playback_->currentTime(FrameClock::steadyNow());
  // Falls back to the clock's plain time when the current time isn't a finite number.
  return std::isfinite(t) ? t : playback_->time();
}

void CaptionTrackView::frameTick(double now) {
  lane_->attach(playback_->hasItem());
  const double t = playback_->currentTime(now);
  if (playback_->seeks() != seenSeeks_) {
    seenSeeks_ = playback_->seeks();
    // A seek since the last tick takes up following again, while a running glide goes on.
    if (!following_ && !glide_) following_ = true;
  }
  if (!glide_) {
    // Requires the time to have changed, so the view isn't scrolled under a resting playhead.
    // Drags and scrubs move the origin themselves.
    if (following_ && playhead_ >= 0 && t != playhead_ && !drag_ && !scrubbing_ && duration_ > 0) {
      const double x = xOf(t);
      if (x < margin || x > width() - 36) {
        // Turns the page so the playhead sits a tenth into the view. At width 624 and 50 pt/s the
        // span is 12 s, so passing x = 588 puts the playhead back at 72.
        origin_ = t - 0.1 * span();
        clampOrigin();
        redraw();
      }
    }
  } else {
    const double p = std::min((now - glide_->start) / glideSeconds, 1.0);
    // Fast at first, then slowing: halfway through the time, 0.9375 of the way is done.
    const double eased = 1 - std::pow(1 - p, 4);
    // The target is computed anew each tick, so the glide ends at the right place even while the
    // playhead moves.
    const double target = followingOrigin(t, span(), duration_, playback_->isPlaying());
    origin_ = glide_->from + (target - glide_->from) * eased;
    clampOrigin();
    redraw();
    if (p >= 1) glide_.reset();
  }
  playhead_ = t;
  lane_->setTime(t);
  const auto at = blockAt(blocks_, t);
  const std::optional<QUuid> playing = at ? std::optional(blocks_[*at].id) : std::nullopt;
  // The pixmap depends on which block plays, not on the exact time, so it is redrawn only when
  // that block changes.
  if (playing != playingID_) {
    playingID_ = playing;
    redraw();
  }
  updateReturn();
}

void CaptionTrackView::returnToPlayhead() {
  // Set before the glide, so that once it ends the ticks go on following.
  following_ = true;
  glide_ = Glide{origin_, FrameClock::steadyNow()};
  updateReturn();
}

std::optional<std::pair<int, CaptionTrackGrab>> CaptionTrackView::hitAt(QPointF p) const {
  // The return pill lies over the blocks, so points on it hit nothing beneath.
  if (back_->covers(p) || !(scale_ > 0)) return std::nullopt;
  const auto hit = CaptionTrackRules::grab(blocks_, p, height(), origin_, scale_);
  if (!hit) return std::nullopt;
  return std::pair{hit->index, hit->grab};
}

void CaptionTrackView::setHover(const std::optional<std::pair<QUuid, Grab>>& hover) {
  if (hover == hover_) return;
  hover_ = hover;
  redraw();
}

void CaptionTrackView::setCursorFor(const std::optional<std::pair<int, Grab>>& hit) {
  if (!hit) setCursor(Qt::ArrowCursor);
  else if (hit->second != Grab::move) setCursor(Qt::SizeHorCursor);
  else setCursor(drag_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}

void CaptionTrackView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = event->position();
  if (!rect().contains(p.toPoint())) return;
  const auto hit = hitAt(p);
  // Empty space, and a block whose retime is refused, both fall through to scrubbing.
  if (hit && onBegin && onBegin(blocks_[hit->first].id)) {
    // The anchor is a time and not a pixel, so the drag stays right when the strip scrolls under
    // it.
    drag_ = pressDrag(blocks_, hit->first, hit->second, timeAt(p.x()), duration_);
    hover_ = std::pair{drag_->id, drag_->grab};
    setCursor(drag_->grab == Grab::move ? Qt::ClosedHandCursor : Qt::SizeHorCursor);
    redraw();
    return;
  }
  scrubbing_ = true;
  scrub(p.x());
  redraw();
}

void CaptionTrackView::scrub(double x) {
  const double t = std::min(duration_, std::max(0.0, timeAt(x)));
  // Pins the lane's marker to the pointer until release, whatever time the ticks report meanwhile.
  pinned_ = t;
  playhead_ = t;
  layoutLane();
  if (onSeek) onSeek(t);
}

void CaptionTrackView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (!(event->buttons() & Qt::LeftButton) || (!drag_ && !scrubbing_)) {
    const auto hit = hitAt(p);
    setHover(hit ? std::optional(std::pair{blocks_[hit->first].id, hit->second}) : std::nullopt);
    setCursorFor(hit);
    return;
  }
  // Each move within a margin scrolls by 2 % of the span, which is 0.24 s for 12 s.
  const double step = p.x() > width() - margin ? 0.02 : p.x() < margin ? -0.02 : 0;
  if (step != 0) {
    const double before = origin_;
    origin_ += step * span();
    clampOrigin();
    // At the end of the document the origin can't move, and following is left on.
    if (origin_ != before) stopFollowing();
    redraw();
  }
  if (!drag_) {
    if (scrubbing_) scrub(p.x());
    return;
  }
  // Computed after the scrolling above, so the block keeps up with the pointer.
  const double delta = timeAt(p.x()) - drag_->anchor;
  const double player = playerNow();
  // Snaps to the player's time at this moment, not to the one stored at the last tick.
  const auto [start, end] = dragged(*drag_, delta, duration_, [&](double t) { return snapped(t, player, origin_, scale_); });
  // From the first move on, the release no longer counts as a click.
  drag_->moved = true;
  if (onRetime) onRetime(start, end);
  redraw();
}

void CaptionTrackView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (drag_) {
    // A click seeks 1 ms past the block's start, so that the time falls inside this block and not
    // on its edge.
    if (!drag_->moved && onSeek) onSeek(drag_->start + 0.001);
    if (onEnd) onEnd();
  }
  drag_.reset();
  scrubbing_ = false;
  if (pinned_) {
    pinned_.reset();
    layoutLane();
  }
  // Hover wasn't updated during the gesture, and the blocks may have moved since, so it is worked
  // out afresh.
  const auto hit = hitAt(event->position());
  hover_ = hit ? std::optional(std::pair{blocks_[hit->first].id, hit->second}) : std::nullopt;
  setCursorFor(hit);
  redraw();
}

void CaptionTrackView::leaveEvent(QEvent*) {
  // A drag goes on outside the strip and keeps its highlight and cursor.
  if (drag_) return;
  hover_.reset();
  redraw();
  setCursor(Qt::ArrowCursor);
}

void CaptionTrackView::zoom(double factor, double atX) {
  // A large wheel movement can bring the factor to zero or below; such a step is ignored.
  if (!(factor > 0) || !(scale_ > 0)) return;
  const double before = origin_;
  const double anchor = timeAt(atX);
  scale_ = zoomedScale(scale_, factor, width(), duration_);
  // Keeps the time under the pointer in place. At 50 pt/s, origin 10 and x = 112 the time is 12 s;
  // doubling the scale gives 12 - 100 / 100 = 11 as the new origin.
  origin_ = anchor - (atX - margin) / scale_;
  clampOrigin();
  if (origin_ != before) stopFollowing();
  layoutLane();
  updateReturn();
  redraw();
}

void CaptionTrackView::pan(double seconds) {
  const double before = origin_;
  origin_ += seconds;
  clampOrigin();
  if (origin_ != before) stopFollowing();
  redraw();
}

void CaptionTrackView::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (!(duration_ > 0)) return;
  // Touchpads report pixels; a plain wheel reports angles, where 120 is one notch.
  const bool precise = !event->pixelDelta().isNull();
  const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
    // Alt turns a vertical wheel into a horizontal one on some platforms.
    double dy = delta.y() != 0 ? delta.y() : delta.x();
    // One notch then zooms by 1 + 8 / 120, about 7 %.
    if (!precise) dy *= 8;
    zoom(1 + dy / 120, event->position().x());
    return;
  }
  // The larger axis wins, so both vertical and horizontal scrolling pan the strip.
  double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  // One notch pans 12 pt; dividing by the scale turns that into seconds.
  if (!precise) d *= 12;
  if (scale_ > 0) pan(-d / scale_);
}

bool CaptionTrackView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture's value is the change since the last event, so 0.1 means a factor of 1.1.
      zoom(1 + gesture->value(), gesture->position().x());
      return true;
    }
  }
  return QWidget::event(event);
}

void CaptionTrackView::paintEvent(QPaintEvent* event) {
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  // The pixmap is kept in device pixels, so a new size or a screen with another pixel ratio also
  // rebuilds it.
  if (layerDirty_ || layer_.size() != pixels) {
    if (layer_.size() != pixels) layer_ = QPixmap(pixels);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    QPainter layerPainter(&layer_);
    drawLayer(layerPainter);
    layerDirty_ = false;
    ++layerDraws_;
  }
  QPainter p(this);
  const QRect r = event->rect();
  // The source rectangle is in pixmap pixels, hence the ratio. Only the exposed part is copied.
  p.drawPixmap(r, layer_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
}

void CaptionTrackView::drawLayer(QPainter& p) const {
  if (!(duration_ > 0) || !(scale_ > 0)) return;
  p.setRenderHint(QPainter::Antialiasing);
  // The strip's card has rounded corners; nothing is drawn over them.
  p.setClipPath(Theme::continuous(rect(), 12));
  drawRuler(p);
  drawWaveform(p);
  drawBlocks(p);
}

void CaptionTrackView::drawRuler(QPainter& p) const {
  const auto [label, tick] = rulerSteps(scale_);
  p.setFont(Allo::font(10, 500, true));
  const QFontMetricsF metrics(p.font());
  const QColor mark = alpha(white, 0.14);
  const double last = std::min(duration_, origin_ + span() + tick);
  // Starts on the tick at or before the origin, so ticks stay on multiples of the step while the
  // strip scrolls.
  for (double v = std::floor(origin_ / tick) * tick; v <= last; v += tick) {
    const double x = xOf(v);
    if (x < 11) continue;
    const double ratio = v / label;
    // Repeated addition leaves small rounding errors, so a whole multiple is tested with a
    // tolerance. With labels every 10 s, 20 s gives 2 and is major, 4 s gives 0.4 and isn't.
    const bool major = std::abs(ratio - std::round(ratio)) < 0.001;
    p.fillRect(QRectF(std::round(x) - 0.5, major ? 15 : 18, 1, major ? 7 : 4), mark);
    if (!major) continue;
    p.setPen(Theme::textTertiary);
    p.drawText(QPointF(x + 4, 3 + metrics.ascent()), rulerLabel(v));
  }
}

void CaptionTrackView::drawWaveform(QPainter& p) const {
  if (!waveform_) return;
  const double laneHeight = height() - 28;
  const double tallest = laneHeight - 10;
  const double middle = 22 + laneHeight / 2;
  const QColor bar = alpha(white, 0.13);
  const double end = std::min(width() - margin, xOf(duration_));
  for (double x = std::max(margin, xOf(0)); x < end; x += 2) {
    // The waveform is read in source time, so cut parts of the media are skipped through the map.
    const double s0 = map_.source(timeAt(x));
    const double s1 = map_.source(timeAt(x + 2));
    // The range covers at least 10 ms, even where the map gives both ends the same or a reversed
    // source time.
    const double level = waveform_->level(s0, std::max(s1, s0 + 0.01));
    const double h = std::max(level * tallest, 1.0);
    p.fillRect(QRectF(x, middle - h / 2, 1.5, h), bar);
  }
}

void CaptionTrackView::drawBlocks(QPainter& p) const {
  const QRectF lane(0, 27, width(), height() - 38);
  const QFont font = Allo::font(11, 500);
  const QFontMetricsF metrics(font);
  p.setFont(font);
  const QColor brand = Theme::brand;
  for (const Block& b : blocks_) {
    const double xe = xOf(b.end);
    if (xe < 0) continue;
    const double xs = xOf(b.start);
    // The blocks come in start order, so the rest lie further right.
    if (xs > width()) break;
    // Very short cues stay visible at 2 pt, and the half-point inset on each side leaves a gap
    // between touching blocks.
    const QRectF r = QRectF(xs, lane.top(), std::max(xe - xs, 2.0), lane.height()).adjusted(0.5, 0, -0.5, 0);
    const bool dragged = drag_ && drag_->id == b.id;
    const bool hovered = hover_ && hover_->first == b.id;
    const bool playing = playingID_ == b.id;
    // The tail reaches from the block's start to its end on screen, and is drawn beneath the body
    // where it sticks out by more than a point.
    const QRectF tail(r.left(), r.top(), std::max(r.width(), xOf(b.shown) - xs - 1), r.height());
    p.setPen(Qt::NoPen);
    if (tail.width() > r.width() + 1) {
      p.setBrush(playing ? alpha(brand, 0.12) : alpha(white, 0.06));
      p.drawRoundedRect(tail, 6, 6);
    }
    // Dragged outranks playing, and playing outranks hovered.
    const QColor body = dragged ? alpha(brand, 0.34) : playing ? alpha(brand, 0.24) : hovered ? alpha(white, 0.13)
                                                                                             : alpha(white, 0.07);
    p.setBrush(body);
    p.setPen(QPen(playing || dragged ? alpha(brand, 0.9) : alpha(white, 0.10), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    double m = 0;
    if (b.placed && r.width() > 14) {
      p.setPen(Qt::NoPen);
      p.setBrush(brand);
      p.drawEllipse(QRectF(r.left() + 7, r.center().y() - 3, 6, 6));
      m = 10;
    }
    // The text may run on into the tail. The threshold leaves its box more than 8 pt after the
    // insets and the dot.
    if (tail.width() > m + 26) {
      const QRectF box(r.left() + 9 + m, r.center().y() - 7, tail.width() - 18 - m, 15);
      p.setPen(playing || dragged ? Theme::ink : Theme::textSecondary);
      p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 metrics.elidedText(b.text, Qt::ElideRight, box.width()));
    }
    if ((hovered || dragged) && r.width() > 16) {
      const double hh = std::min(r.height() - 12, 14.0);
      // The held or hovered edge gets the bright handle; with a move, both stay dim.
      const std::optional<Grab> active = dragged ? std::optional(drag_->grab) : hover_ ? std::optional(hover_->second)
                                                                                       : std::nullopt;
      p.setPen(Qt::NoPen);
      for (const auto& [edge, x] : {std::pair{Grab::start, r.left() + 4}, std::pair{Grab::end, r.right() - 7}}) {
        p.setBrush(alpha(white, active == edge ? 1.0 : 0.55));
        p.drawRoundedRect(QRectF(x, r.center().y() - hh / 2, 3, hh), 1.5, 1.5);
      }
    }
  }
}
