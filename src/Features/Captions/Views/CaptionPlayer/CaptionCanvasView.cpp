/*
 * Shows the video picture with the current caption on top and lets the user drag, resize, pan and
 * zoom them in place. Project changes arrive through refresh(), which copies what painting needs;
 * time arrives through frameTick(), which repaints only if the picture or the caption's render key
 * changed. A gesture works on temporary copies (moved_, preview_, framePreview_) and reports
 * through a callback on release; the copies stay up until a refresh brings the new state. While
 * visible, an application-wide event filter feeds the player's keys.
 */
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasView.h"

#include "Components/CoalescedRefresh.h"
#include "Components/FrameClock.h"
#include "Components/KitKeys.h"
#include "Components/Popover.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Views/CaptionPlayer/SafeZoneGuide.h"
#include "Features/Captions/Views/StylePanel/PositionPad.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineF>
#include <QStyleHints>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

namespace {

using namespace CaptionCanvasRules;

// The leading flag is hashed too, so a missing place and a present one take different paths.
size_t placeHash(const std::optional<CaptionPlace>& place, size_t seed) {
  if (!place) return qHash(false, seed);
  return qHashMulti(seed, true, place->x, place->y);
}

QFont chipFont(QFont::Weight weight) {
  QFont f = QApplication::font();
  f.setPixelSize(11);
  f.setWeight(weight);
  return f;
}

// The focus may be null: qobject_cast then gives null and the answer is false.
bool editsText(QWidget* focus) {
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
         qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

}

CaptionCanvasView::CaptionCanvasView(CaptionPlayback* playback, QWidget* parent)
    : QWidget(parent), playback_(playback), refresh_(new CoalescedRefresh(this, [this] { refresh(); })),
      ticker_(new FrameTicker(this, 0, [this](double t) { frameTick(t); })),
      renderer_(std::make_shared<CaptionRenderer>(CaptionStyle(), false)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // paintEvent() fills the whole widget with black, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAccessibleName(QStringLiteral("Video preview"));
  // Renderers are told apart by a running number in the render key, since a freed renderer's
  // address could be used again.
  rendererId_ = nextRendererId_++;
  pinchEnd_.setSingleShot(true);
  // A wheel sends no end of a zoom, so 300 ms without a further step counts as one.
  pinchEnd_.setInterval(300);
  connect(&pinchEnd_, &QTimer::timeout, this, [this] { pinch(0, true); });
  if (playback_) {
    // Paused, the picture changes only on these: the ticker then stands still.
    for (auto signal : {&CaptionPlayback::timeChanged, &CaptionPlayback::frameReady, &CaptionPlayback::isPlayingChanged})
      connect(playback_, signal, this, [this] { frameTick(FrameClock::steadyNow()); });
  }
  ticker_->setActive(false);
}

CaptionCanvasView::~CaptionCanvasView() { qApp->removeEventFilter(this); }

void CaptionCanvasView::setProject(CaptionProject* project) {
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  project_ = project;
  // Forgetting the version makes the next refresh read the timeline again, whatever its revision.
  version_.reset();
  if (project) {
    for (auto signal : {&CaptionProject::revisionChanged, &CaptionProject::mediaChanged, &CaptionProject::draftChanged})
      connections_ << connect(project, signal, refresh_, &CoalescedRefresh::schedule);
  }
  refresh();
}

// Compares each part of the project with its copy and redoes only what depends on a changed one.
// Temporary copies are dropped here, once the project has caught up, but not while the user still
// holds them.
void CaptionCanvasView::refresh() {
  if (!project_) return;
  const CaptionProject& p = *project_;
  const QSizeF output = p.outputSize();
  const std::optional<CaptionMedia>& media = p.media();
  const VideoFrame frame = p.draft().frame.value_or(VideoFrame());
  const bool hasVideo = media && media->hasVideo;
  const QSizeF source = hasVideo ? media->size : QSizeF(0, 0);

  bool sizeChanged = false, framingChanged = false, styleChanged = false, timelineChanged = false;
  // An empty output size is ignored and the last usable one stays.
  if (output != videoSize_ && output.width() > 0 && output.height() > 0) {
    videoSize_ = output;
    sizeChanged = true;
  }
  if (source != sourceSize_ || frame != frameSetting_) {
    sourceSize_ = source;
    frameSetting_ = frame;
    framingChanged = true;
    // Outside a pan, framing from the project replaces the previewed one; during a pan the preview
    // must stay under the pointer.
    if (!pan_) framePreview_.reset();
  }
  hasVideo_ = hasVideo;
  if (p.draft().style != style_) {
    style_ = p.draft().style;
    renderer_ = std::make_shared<CaptionRenderer>(style_, false);
    rendererId_ = nextRendererId_++;
    // This ends the preview that a finished resize left standing.
    if (!gesture_) preview_.reset();
    styleChanged = true;
  }
  // The project's id is part of the version because two projects can have the same revision
  // number.
  const std::pair<QUuid, int> version{p.id(), p.revision()};
  if (!version_ || *version_ != version) {
    version_ = version;
    timeline_ = p.derived().timeline;
    // The new timeline carries the caption's place itself, so the local copy is no longer needed.
    if (!gesture_) moved_.reset();
    timelineChanged = true;
  }
  const bool guideChanged = guide_ != p.draft().guide;
  guide_ = p.draft().guide;
  if (sizeChanged || framingChanged || guideChanged) layoutPicture();
  // The render key holds neither the output size nor the timeline's contents, so these changes
  // must invalidate it by hand.
  if (sizeChanged || styleChanged || timelineChanged) drawnKey_.reset();
  // Standing still, no tick comes: a transcript that arrives now decides what
  // the picture shows (its first caption, until the user moves).
  if (timelineChanged && playback_ && !playback_->isPlaying()) displayTime_ = playback_->preview(playerTime_);
  update();
}

QRectF CaptionCanvasView::videoRect() const { return CaptionCanvasRules::videoRect(videoSize_, size()); }

void CaptionCanvasView::layoutPicture() {
  const QRectF video = videoRect();
  pictureRect_ = pictureRect(currentFrame().cropIn(sourceSize_), sourceSize_, video);
  if (playback_ && hasVideo_) {
    const double dpr = devicePixelRatioF();
    // The player is asked for the whole picture, including what the crop hides, in device pixels:
    // 600 points at a ratio of 1.5 are 900 pixels.
    playback_->setRenderSize(QSize(int(std::ceil(pictureRect_.width() * dpr)), int(std::ceil(pictureRect_.height() * dpr))));
  }
  update();
}

void CaptionCanvasView::resizeEvent(QResizeEvent*) {
  layoutPicture();
  drawnKey_.reset();
}

// A held caption is shown whatever the time is, so it cannot vanish under the pointer. After
// release the moved copy stands in for its timeline cue until the next refresh. The result points
// into this object's members and is valid only until they change.
const TimedCue* CaptionCanvasView::shownAt(double t) const {
  if (gesture_) return moved_ ? &*moved_ : &gesture_->cue;
  const TimedCue* cue = timeline_.cueAt(t);
  if (cue && moved_ && moved_->id == cue->id) return &*moved_;
  return cue;
}

const TimedCue* CaptionCanvasView::cueUnderPlayhead() const {
  if (!playback_) return nullptr;
  // Asks the player for the time now; displayTime_ is as old as the last tick.
  return shownAt(playback_->preview(playback_->currentTime()));
}

CaptionRenderer& CaptionCanvasView::activeRenderer() const {
  return preview_ ? *preview_->renderer : *renderer_;
}

qint64 CaptionCanvasView::activeRendererId() const { return preview_ ? preview_->id : rendererId_; }

// Sums up everything that makes the caption look different at time t; an equal key means the
// cached image can be used again. The active word counts only for styles that change with it, and
// the tick only during an animation, so a resting caption is drawn once.
CaptionCanvasView::RenderKey CaptionCanvasView::renderKey(double t) const {
  RenderKey key;
  // While held, the caption depends on the previewed style and place and not on the time.
  if (gesture_) {
    size_t h = qHash(bool(preview_));
    if (preview_) h = qHash(preview_->style, h);
    key.drag = placeHash(moved_ ? moved_->place : std::nullopt, h);
    return key;
  }
  const auto index = timeline_.indexAt(t);
  if (!index) return key;
  const TimedCue& cue = timeline_.cues[*index];
  CaptionRenderer& r = activeRenderer();
  key.index = int(*index);
  key.renderer = activeRendererId();
  if (r.style().changesWithEachWord()) key.word = cue.activeWordAt(t).value_or(-1);
  // Times within the same 1/120 s share a tick: 2.5 s gives 300.
  if (r.isAnimating(cue, t)) key.tick = int(t * 120);
  if (moved_ && moved_->id == cue.id && moved_->place) key.drag = placeHash(moved_->place, 0);
  return key;
}

std::optional<QRectF> CaptionCanvasView::selectionBox(const TimedCue& cue) const {
  if (videoSize_.width() <= 0) return std::nullopt;
  const CueLayout layout = renderer_->layout(cue, videoSize_);
  return CaptionCanvasRules::selectionBox(layout.block, videoRect(), videoSize_);
}

std::optional<CaptionCanvasView::Grab> CaptionCanvasView::grabAt(QPointF p) const {
  const TimedCue* cue = cueUnderPlayhead();
  if (!cue) return std::nullopt;
  const auto box = selectionBox(*cue);
  return box ? CaptionCanvasRules::grab(*box, p) : std::nullopt;
}

bool CaptionCanvasView::canPanAt(QPointF p) const {
  // An uncut picture has nothing to pan to, and a press on it toggles playback instead.
  return hasVideo_ && cuts(currentFrame(), sourceSize_) && videoRect().contains(p);
}

bool CaptionCanvasView::tickerRunning() const { return ticker_->active(); }

void CaptionCanvasView::followActivity() {
  // Frame ticks run while something moves on their own: playing, an animation, a gesture.
  const bool moving = (playback_ && playback_->isPlaying()) || gesture_ || pan_ ||
                      (drawnKey_ && drawnKey_->tick >= 0);
  ticker_->setActive(moving);
}

// Brings the shown time and picture up to date. The ticker calls it while something moves; at rest
// it runs on the player's signals and when the canvas is shown.
void CaptionCanvasView::frameTick(double steadySeconds) {
  if (!playback_) return;
  playerTime_ = playback_->currentTime(steadySeconds);
  displayTime_ = playback_->preview(playerTime_);
  bool changed = false;
  if (hasVideo_) {
    const QImage picture = playback_->frameAt(playerTime_);
    // The cache key tells images apart without comparing pixels.
    if (picture.cacheKey() != picture_.cacheKey()) {
      picture_ = picture;
      changed = true;
    }
  } else if (!picture_.isNull()) {
    // A project that lost its video must not keep the last picture.
    picture_ = QImage();
    changed = true;
  }
  if (!drawnKey_ || *drawnKey_ != renderKey(displayTime_)) changed = true;
  if (changed) update();
  followActivity();
}

void CaptionCanvasView::renderCaption() {
  const QRectF video = videoRect();
  const double dpr = devicePixelRatioF();
  // Recorded before the early return below, so a moment without a caption also counts as drawn and
  // is not tried again at every paint.
  drawnKey_ = renderKey(displayTime_);
  ++renders_;
  const QSize pixels(int(std::ceil(video.width() * dpr)), int(std::ceil(video.height() * dpr)));
  if (captionImage_.size() != pixels || captionImage_.devicePixelRatio() != dpr) {
    captionImage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    captionImage_.setDevicePixelRatio(dpr);
  }
  // The buffer is reused, so the previous caption has to be wiped, even when none follows.
  captionImage_.fill(Qt::transparent);
  const TimedCue* cue = shownAt(displayTime_);
  if (videoSize_.width() <= 0 || video.width() <= 0 || !cue) return;
  double t = displayTime_;
  // Draws a held caption from inside its span: for a cue of 2.0...5.0 s, 2.1 becomes 2.4. The end
  // is applied last, so a cue of 2.0...2.3 s is drawn at 2.299.
  if (gesture_) t = std::min(std::max(t, cue->start + 0.4), cue->end - 0.001);
  QPainter painter(&captionImage_);
  painter.setRenderHint(QPainter::Antialiasing);
  const double k = video.width() / videoSize_.width();
  // The renderer works in output pixels; the scale brings them to the video's size on screen.
  painter.scale(k, k);
  activeRenderer().draw(*cue, t, painter, videoSize_);
}

// The first part is painted bold and the second dimmer beside it. A corner drag has neither.
std::pair<QString, QString> CaptionCanvasView::chipParts() const {
  if (gesture_) {
    if (gesture_->grab.corner) return {};
    return together(QGuiApplication::keyboardModifiers())
               ? std::pair{QStringLiteral("All captions"), QStringLiteral("  Alt one")}
               : std::pair{QStringLiteral("This caption"), QStringLiteral("  Alt all")};
  }
  const TimedCue* cue = cueUnderPlayhead();
  if (!cue) return {};
  // Looks in the timeline and not at the shown cue, which may be a moved copy whose place the
  // project does not hold yet.
  for (const TimedCue& c : timeline_.cues)
    if (c.id == cue->id) return c.place ? std::pair{QStringLiteral("Own position"), QString()} : std::pair<QString, QString>{};
  return {};
}

QString CaptionCanvasView::chipText() const {
  if (!hovering_ && !gesture_) return {};
  const auto [first, second] = chipParts();
  return first + second;
}

void CaptionCanvasView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QRectF video = videoRect();
  if (hasVideo_ && !picture_.isNull()) {
    p.save();
    // With a crop the picture reaches beyond the video rectangle.
    p.setClipRect(video);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect_, picture_);
    p.restore();
  }
  // A new key, or a screen of another pixel density, draws the caption again.
  if (!drawnKey_ || *drawnKey_ != renderKey(displayTime_) || captionImage_.isNull() ||
      captionImage_.devicePixelRatio() != devicePixelRatioF())
    renderCaption();
  p.drawImage(video.topLeft(), captionImage_);

  p.setRenderHint(QPainter::Antialiasing);
  if (const auto safe = SafeZoneGuide::safeRect(guide_, videoSize_, video)) {
    QPainterPath shade;
    // Under the odd-even rule the inner rectangle becomes a hole, so only the margin around it is
    // darkened.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(video);
    shade.addRect(*safe);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.45f));
    QPen edge(QColor::fromRgbF(1, 1, 1, 0.55f), 1);
    edge.setDashPattern({5, 4});
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(safe->adjusted(0.5, 0.5, -0.5, -0.5));
  }
  p.setPen(QPen(Theme::brand, 1));
  if (centerLine_) p.drawLine(QPointF(video.left(), video.center().y()), QPointF(video.right(), video.center().y()));
  if (centerColumn_) p.drawLine(QPointF(video.center().x(), video.top()), QPointF(video.center().x(), video.bottom()));

  if (!hovering_ && !gesture_) return;
  const TimedCue* cue = shownAt(displayTime_);
  if (!cue) return;
  // The active renderer measures here, so the frame grows along with a resize preview.
  const CueLayout layout = activeRenderer().layout(*cue, videoSize_);
  const QRectF box = CaptionCanvasRules::selectionBox(layout.block, video, videoSize_);
  QPainterPath frame;
  frame.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.7f), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  QPainterPath squares;
  for (const QRectF& square : handles(box)) squares.addRoundedRect(square, 2, 2);
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 1));
  p.setBrush(Qt::white);
  p.drawPath(squares);

  // The chip beside the frame just drawn.
  const auto [first, second] = chipParts();
  if (first.isEmpty()) return;
  const QFont bold = chipFont(QFont::DemiBold), medium = chipFont(QFont::Medium);
  const double w1 = QFontMetricsF(bold).horizontalAdvance(first), w2 = QFontMetricsF(medium).horizontalAdvance(second);
  const QRectF chip = chipFrame(w1 + w2, box, video);
  if (chip.isEmpty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgbF(0, 0, 0, 0.72f));
  p.drawPath(Theme::continuous(chip, 6));
  const QRectF line(chip.x(), chip.y() + 4, chip.width(), 14);
  double x = line.center().x() - (w1 + w2) / 2;
  p.setFont(bold);
  p.setPen(Qt::white);
  // One extra point of width keeps rounding from cutting off the last letter.
  p.drawText(QRectF(x, line.y(), w1 + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, first);
  p.setFont(medium);
  p.setPen(QColor::fromRgbF(1, 1, 1, 0.55f));
  p.drawText(QRectF(x + w1, line.y(), w2 + 1, line.height()), Qt::AlignLeft | Qt::AlignVCenter, second);
}

bool CaptionCanvasView::together(Qt::KeyboardModifiers modifiers) const {
  // Alt inverts the setting: with movesTogether_ on, a plain drag moves all captions and an Alt
  // drag one; with it off, the reverse.
  return movesTogether_ != bool(modifiers & Qt::AltModifier);
}

void CaptionCanvasView::updateCursor(QPointF p) {
  const auto g = grabAt(p);
  if (!g) {
    setCursor(canPanAt(p) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    return;
  }
  if (!g->corner) {
    setCursor(gesture_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    return;
  }
  // The top left and bottom right corners share the falling diagonal, the other two the rising
  // one.
  const bool falling = *g->corner == Corner::topLeft || *g->corner == Corner::bottomRight;
  setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
}

void CaptionCanvasView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPointF p = event->position();
  // A press continues a run when it comes within the system's double-click time and distance of
  // the one before.
  const bool quick = clicks_.count > 0 && event->timestamp() - clicks_.at <= quint64(QApplication::doubleClickInterval()) &&
                     QLineF(clicks_.where, p).length() <= QApplication::styleHints()->mouseDoubleClickDistance();
  clicks_ = {quick ? clicks_.count + 1 : 1, event->timestamp(), p};
  const TimedCue* cue = cueUnderPlayhead();
  const auto g = grabAt(p);
  // A cue implies a player, since cueUnderPlayhead() gives null without one, so pause() needs no
  // check.
  if (g && cue) {
    playback_->pause();
    // grabAt() has just found this box, so the optional holds a value.
    const QRectF box = *selectionBox(*cue);
    // A caption without its own place starts from the style's, held to the limits a drag uses.
    const CaptionPlace start = cue->place ? *cue->place
                                          : CaptionPlace{std::clamp(style_.horizontal, 0.05, 0.95),
                                                         std::clamp(style_.position, 0.05, 0.95)};
    const double distance = std::max(12.0, std::hypot(p.x() - box.center().x(), p.y() - box.center().y()));
    gesture_ = Gesture{*g, p, style_, *cue, start, box.center(), distance};
    // The preview begins with the document's own renderer; a new one is built only when the size
    // changes.
    preview_ = Preview{style_, renderer_, rendererId_};
    // Cleared only after the gesture has copied the cue, because cue may point into moved_.
    moved_.reset();
    updateCursor(p);
    followActivity();
    update();
    return;
  }
  // Only a single click toggles: the later presses of a quick run do not.
  if (clicks_.count != 1) return;
  if (!canPanAt(p)) {
    if (playback_) playback_->toggle();
    return;
  }
  // Whether this is a pan or a click is settled on release, by whether the pointer moved.
  pan_ = Pan{p, currentFrame(), false};
  followActivity();
}

void CaptionCanvasView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (!(event->buttons() & Qt::LeftButton)) {
    if (gesture_ || pan_) return;
    const bool over = grabAt(p).has_value();
    if (over != hovering_) {
      hovering_ = over;
      update();
    }
    updateCursor(p);
    return;
  }
  if (pan_) {
    dragVideo(p);
    return;
  }
  const QRectF video = videoRect();
  if (!gesture_ || video.width() <= 0 || video.height() <= 0) return;
  if (!gesture_->grab.corner) {
    // Reckoned from the place at the press each time, so snapping and rounding do not add up and
    // the caption can leave the centre line again.
    const Move m = CaptionCanvasRules::move(gesture_->place, gesture_->start, p, video.size());
    centerColumn_ = m.snappedX;
    centerLine_ = m.snappedY;
    const CaptionPlace current = moved_ && moved_->place ? *moved_->place : gesture_->place;
    // Without a change moved_ stays empty, and the release then reports no move.
    if (m.place != current) {
      moved_ = gesture_->cue;
      moved_->place = m.place;
    }
    update();
    return;
  }
  const double size = resizedFontSize(gesture_->style.fontSize, gesture_->center, gesture_->distance, p);
  CaptionStyle style = gesture_->style;
  style.fontSize = size;
  // Sizes are whole numbers, so many pointer steps give the same style and need no new renderer.
  if (preview_ && preview_->style == style) return;
  preview_ = Preview{style, std::make_shared<CaptionRenderer>(style, false), nextRendererId_++};
  update();
}

void CaptionCanvasView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPointF p = event->position();
  if (pan_) {
    finishPan(p);
    return;
  }
  if (!gesture_) return;
  // The gesture is copied and cleared before any callback, so a refresh that the callback sets off
  // no longer sees a held caption.
  const Gesture g = *gesture_;
  gesture_.reset();
  centerLine_ = centerColumn_ = false;
  if (!g.grab.corner) {
    preview_.reset();
    bool kept = false;
    if (moved_ && moved_->place && *moved_->place != g.place && onMove)
      kept = onMove(g.cue, *moved_->place, together(event->modifiers()));
    // A refused or missing move puts the caption back; an accepted one keeps the copy until the
    // timeline has it.
    if (!kept) moved_.reset();
  } else if (preview_ && preview_->style != g.style && onResize) {
    // The preview stays until the document's new style comes back.
    onResize(preview_->style.fontSize);
  } else {
    preview_.reset();
  }
  hovering_ = grabAt(p).has_value();
  updateCursor(p);
  // The key during a gesture is built differently, so the caption is drawn afresh.
  drawnKey_.reset();
  followActivity();
  update();
}

void CaptionCanvasView::leaveEvent(QEvent*) {
  // A drag may leave the widget and go on, so its frame and cursor stay.
  if (gesture_) return;
  hovering_ = false;
  setCursor(Qt::ArrowCursor);
  update();
}

void CaptionCanvasView::dragVideo(QPointF p) {
  if (!pan_) return;
  const QPointF d = p - pan_->start;
  if (!pan_->moved) {
    // Less than 3 points of travel is still a click.
    if (std::hypot(d.x(), d.y()) < 3) return;
    pan_->moved = true;
    setCursor(Qt::ClosedHandCursor);
  }
  const QRectF crop = pan_->frame.cropIn(sourceSize_);
  if (crop.width() <= 0 || videoRect().width() <= 0 || sourceSize_.width() <= 0 || sourceSize_.height() <= 0) return;
  // Worked out from the framing at the press and the whole travel, so errors do not pile up over
  // the moves.
  framePreview_ = panned(pan_->frame, d, sourceSize_, videoRect().width());
  layoutPicture();
}

void CaptionCanvasView::finishPan(QPointF p) {
  if (!pan_) return;
  const Pan pan = *pan_;
  // Cleared before reporting, because refresh() keeps the previewed framing as long as a pan
  // exists.
  pan_.reset();
  if (pan.moved) {
    // Dragged back to where the project already is: there is nothing to report, only the preview
    // to drop.
    if (!framePreview_ || *framePreview_ == frameSetting_) {
      framePreview_.reset();
      layoutPicture();
    } else if (onReframe) {
      onReframe(*framePreview_, QStringLiteral("Move Video"));
    }
  } else {
    framePreview_.reset();
    layoutPicture();
    // A press that never moved far enough acts as the click that starts or stops playback.
    if (playback_) playback_->toggle();
  }
  updateCursor(p);
  followActivity();
}

// Takes one step of a zoom, relative to the framing now shown, and reports the total once when the
// zoom ends. An end without a preceding step does nothing, so the wheel's timer and the trackpad's
// end event may both call it.
void CaptionCanvasView::pinch(double magnification, bool ended) {
  if (!hasVideo_ || sourceSize_.width() <= 0 || gesture_ || pan_) return;
  if (magnification != 0) {
    framePreview_ = zoomed(currentFrame(), magnification, sourceSize_);
    layoutPicture();
  }
  if (!ended || !framePreview_) return;
  if (*framePreview_ == frameSetting_)
    framePreview_.reset();
  else if (onReframe)
    onReframe(*framePreview_, QStringLiteral("Zoom Video"));
}

void CaptionCanvasView::wheelEvent(QWheelEvent* event) {
  // Ctrl with the wheel stands in for a trackpad pinch; a pause of the wheel ends it.
  if (!(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
  // A usual wheel notch of 120 gives 0.1, a zoom by 10 %.
  pinch(event->angleDelta().y() / 1200.0, false);
  // Each step restarts the wait, so a run of notches is reported as one zoom.
  pinchEnd_.start();
  event->accept();
}

bool CaptionCanvasView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) pinch(gesture->value(), false);
    if (gesture->gestureType() == Qt::EndNativeGesture) pinch(0, true);
    return true;
  }
  return QWidget::event(event);
}

// Builds the menu for a caption with its own place and gives null otherwise, as there is nothing
// to reset. The widget is the menu's parent; contextMenuEvent() has it deleted on closing.
QMenu* CaptionCanvasView::menuAt(QPointF p) {
  if (gesture_ || !grabAt(p)) return nullptr;
  const TimedCue* cue = cueUnderPlayhead();
  if (!cue) return nullptr;
  for (const TimedCue& c : timeline_.cues) {
    if (c.id != cue->id) continue;
    if (!c.place) return nullptr;
    auto* menu = new QMenu(this);
    // The id is copied because the timeline may be replaced while the menu is open.
    const QUuid id = c.id;
    menu->addAction(QStringLiteral("Reset Position"), this, [this, id] {
      if (onResetPlace) onResetPlace(id);
    });
    return menu;
  }
  return nullptr;
}

void CaptionCanvasView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = menuAt(event->pos())) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }
}

// Returns true when the player took the key, which keeps it from the focused widget. The guards
// leave keys alone while another window, a dialog, a popup or a text field has them.
bool CaptionCanvasView::handleKey(QKeyEvent* event) {
  QWidget* host = window();
  QWidget* focus = QApplication::focusWidget();
  const bool guarded = isVisible() && host && host->isActiveWindow() && !QApplication::activeModalWidget() &&
                       !QApplication::activePopupWidget() && Popover::openPopovers().isEmpty() &&
                       (!focus || focus->window() == host) && !editsText(focus) && !PositionPad::focused &&
                       // A focused control that takes the key (Space on a button, arrows in a switch) has it.
                       (focus == this || !KitKeys::focusTakes(focus, event));
  if (!guarded || !playback_) return false;
  switch (keyAction(event->key(), event->modifiers())) {
  case KeyAction::none: return false;
  case KeyAction::toggle: playback_->toggle(); return true;
  case KeyAction::frameBack: playback_->stepFrames(-1); return true;
  case KeyAction::frameForward: playback_->stepFrames(1); return true;
  case KeyAction::secondBack: playback_->seek(playback_->time() - 1); return true;
  case KeyAction::secondForward: playback_->seek(playback_->time() + 1); return true;
  }
  return false;
}

bool CaptionCanvasView::eventFilter(QObject* watched, QEvent* event) {
  // The chip follows the Alt key during a move, pressed as well as released.
  if (gesture_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) update();
  // The filter sees the events of the whole application, so only key presses sent to widgets of
  // this window go on.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == window())
    return handleKey(static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

void CaptionCanvasView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Installed only while the canvas is visible, so a hidden one takes no keys; hideEvent() undoes
  // it.
  qApp->installEventFilter(this);
  layoutPicture();
  // Catches up with the player at once, since a paused one may send no further signal.
  frameTick(FrameClock::steadyNow());
}

void CaptionCanvasView::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QWidget::hideEvent(event);
}
