#include "Features/Captions/Playback/CaptionPlayback.h"

#include "Core/Errors.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Media/CaptionComposition.h"
#include "Features/Captions/Media/CompositionReadAhead.h"
#include "Features/Captions/Playback/AudioOutput.h"
#include "Features/Captions/Playback/AudioPump.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace {

const QString unreadable = QStringLiteral("Tessik couldn't read this video.");
// Pictures read ahead of the clock: enough to ride out a slow frame at 60 fps.
constexpr std::size_t pictureDepth = 8;
// Play starts its clock once this many pictures of the position are read (or
// the reading has ended), so that the first frames are not already late while
// the decoder fills its threads; at the latest after this long.
constexpr std::size_t picturesBeforeStart = pictureDepth / 2;
constexpr double longestStartWait = 1.0;
// Without a view's size, frames are read at most this large on the longer side.
constexpr int largestPicture = 1920;

int evenSide(double side) { return std::max(2, 2 * int(std::floor(side / 2))); }

// The size of a picture fitted into a box, aspect kept, never enlarged.
QSize fitted(QSizeF picture, QSize box) {
  if (picture.isEmpty()) return {2, 2};
  if (box.isEmpty()) box = QSize(largestPicture, largestPicture);
  const double scale = std::min({1.0, box.width() / picture.width(), box.height() / picture.height()});
  return {evenSide(picture.width() * scale), evenSide(picture.height() * scale)};
}

QString message(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TessikError& e) {
    return e.message();
  } catch (...) {
    return unreadable;
  }
}

// Where the sound has got to: the anchor time plus what the device has played since anchorFrames, at rate.
double soundTime(const AudioOutput& output, double anchorTime, std::int64_t anchorFrames, double rate) {
  const std::int64_t heard = std::max<std::int64_t>(0, output.played() - anchorFrames);
  return anchorTime + double(heard) * rate / AudioOutput::sampleRate;
}

// A position the player can stand at: within [0, duration) by a millisecond; NaN is the start.
double playableTime(double t, double duration) {
  return std::min(std::max(0.0, duration - 0.001), std::max(0.0, std::isnan(t) ? 0.0 : t));
}

double keptLength(const TimeMap& map) {
  double total = 0;
  for (const TimeRange& r : map.segments) total += std::max(0.0, r.end - r.start);
  return total;
}

}

// Tells the engine on its own thread that a picture was read; at most one call waits at a time.
struct PlaybackNotice {
  PlaybackNotice(QObject* target, std::function<void()> handler) : mailbox(target), handler(std::move(handler)) {}

  Background::Mailbox mailbox;
  std::atomic<bool> pending{false};
  std::function<void()> handler;

  void notify() {
    if (pending.exchange(true)) return;
    mailbox.post([this] {
      pending = false;
      if (handler) handler();
    });
  }
};

// The sound clock as the reading thread sees it, to leave late pictures unconverted.
struct PlaybackLateness {
  std::shared_ptr<AudioOutput> output;
  std::atomic<bool> playing{false};
  std::atomic<double> anchorTime{0}, anchorRate{1};
  std::atomic<std::int64_t> anchorFrames{0};
  std::atomic<std::int64_t> frameTicks{3000};

  // Late past saving: even the frame after it is due already.
  bool late(std::int64_t ticks) const {
    if (!playing) return false;
    return ticks + 2 * frameTicks < LibAv::ticksFromSeconds(soundTime(*output, anchorTime, anchorFrames, anchorRate));
  }
};

// One built composition with its two reading threads.
struct PlaybackItem {
  CaptionComposition composition;
  QSizeF upright;  // the full picture's size
  std::unique_ptr<CompositionReadAhead> video;
  std::unique_ptr<AudioPump> sound;
  std::shared_ptr<PlaybackNotice> notice;
  std::shared_ptr<PlaybackLateness> lateness;

  std::unique_ptr<CompositionReadAhead> readPictures(QSize box) const {
    CaptionComposition picture = composition;
    picture.renderSize = QSizeF(fitted(upright, box));
    lateness->frameTicks = std::max<std::int64_t>(1, composition.frameTicks(1));
    return std::make_unique<CompositionReadAhead>(
        std::move(picture), std::stop_token{}, CompositionVideoReader::Output::image, pictureDepth,
        [notice = notice] { notice->notify(); },
        [lateness = lateness](std::int64_t ticks) { return lateness->late(ticks); });
  }
};

const QList<float>& CaptionPlayback::rates() {
  static const QList<float> all{1.0f, 1.5f, 2.0f};
  return all;
}

CaptionPlayback::CaptionPlayback(std::shared_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), output_(output ? std::move(output) : std::shared_ptr<AudioOutput>(makeDeviceAudioOutput())) {
  clock = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  notice_ = std::make_shared<PlaybackNotice>(this, [this] {
    if (waitsForPicture_ && pictureReady()) startClock();
    emit frameReady();
  });
  reporter_.setTimerType(Qt::PreciseTimer);
  reporter_.setInterval(int(std::lround(reportInterval * 1000)));
  connect(&reporter_, &QTimer::timeout, this, [this] { report(); });
  resize_.setSingleShot(true);
  resize_.setInterval(150);
  connect(&resize_, &QTimer::timeout, this, [this] { rebuildPicture(); });
}

CaptionPlayback::~CaptionPlayback() {
  building_.cancel();
  item_.reset();
  output_->setActive(false);
  output_->flush();
}

double CaptionPlayback::steadyNow() const { return clock(); }

void CaptionPlayback::setRate(float rate) {
  if (!std::isfinite(rate) || rate <= 0) return;
  const bool changed = rate != rate_;
  if (playing_ && item_) {
    position_ = clockNow();
    rate_ = rate;
    if (!waitsForPicture_) startSound(position_);
  }
  rate_ = rate;
  if (changed) emit rateChanged();
}

void CaptionPlayback::setPlaying(bool playing) {
  if (item_ && !playing) item_->lateness->playing = false;
  if (playing == playing_) return;
  playing_ = playing;
  if (playing)
    reporter_.start();
  else
    reporter_.stop();
  emit isPlayingChanged();
}

void CaptionPlayback::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

void CaptionPlayback::setDuration(double duration) {
  if (duration == duration_) return;
  duration_ = duration;
  emit durationChanged();
}

void CaptionPlayback::setError(const QString& message) {
  if (message == error_) return;
  error_ = message;
  emit errorChanged();
}

void CaptionPlayback::tick(double t) {
  if (!std::isfinite(t)) return;
  if (std::abs(t - time_) > 0.0005) {
    time_ = t;
    emit timeChanged();
  }
  refreshActive();
}

void CaptionPlayback::refreshActive() {
  std::optional<QUuid> cue, word;
  if (project_) {
    const CaptionTimeline& timeline = project_->derived().timeline;
    if (const TimedCue* shown = timeline.cueAt(time_)) {
      cue = shown->id;
      if (auto index = shown->activeWordAt(time_)) word = shown->words[*index].id;
    }
  }
  // Both empty counts as equal; one empty and one set as different.
  if (cue != activeCue_) {
    activeCue_ = cue;
    emit activeCueIDChanged();
  }
  if (word != activeWord_) {
    activeWord_ = word;
    emit activeWordIDChanged();
  }
}

void CaptionPlayback::attach(CaptionProject* project) {
  if (!project) {
    detach();
    return;
  }
  const std::optional<CaptionMedia>& media = project->media();
  if (!media) {
    // Another document's picture must not keep playing under this one.
    if (project != project_) pause();
    project_ = project;
    refreshActive();
    return;
  }
  const TimeMap map = project->derived().map;
  if (loaded_ && loaded_->project == project->id() && loaded_->map.segments == map.segments &&
      loaded_->playable == media->playable) {
    project_ = project;
    refreshActive();
    return;
  }
  bool keep = false, wasPlaying = false;
  double resumeSource = 0;
  if (loaded_ && loaded_->project == project->id()) {
    keep = true;
    resumeSource = loaded_->map.source(time_);
    wasPlaying = playing_;
  } else {
    untouched_ = true;
  }
  project_ = project;
  loaded_ = Loaded{project->id(), map, media->playable};
  building_.cancel();
  setLoading(true);
  setError({});

  const int seeksBefore = seeks_;
  const CaptionMedia playable = *media;
  const QSize box = renderSize_;
  auto output = output_;
  auto notice = notice_;
  building_ = Background::run(
      this,
      [playable, map, box, output, notice](std::stop_token stop) {
        CaptionComposition composition = CaptionComposition::make(playable, map);
        if (stop.stop_requested()) throw Cancelled();
        auto item = std::make_shared<PlaybackItem>();
        item->upright = composition.renderSize;
        item->composition = std::move(composition);
        item->notice = notice;
        item->lateness = std::make_shared<PlaybackLateness>();
        item->lateness->output = output;
        item->video = item->readPictures(box);
        item->sound = std::make_unique<AudioPump>(item->composition, output);
        return item;
      },
      [this, map, keep, resumeSource, wasPlaying, seeksBefore](Background::Outcome<std::shared_ptr<PlaybackItem>> outcome) {
        building_ = {};
        if (!outcome.ok()) {
          fail(message(outcome.error()));
          return;
        }
        double target = keep ? map.output(resumeSource, TimeMap::Lean::forward) : 0;
        // A seek made while building wins over the resume position.
        const bool sought = seeks_ != seeksBefore;
        if (sought) target = time_;
        install(outcome.get(), target, wasPlaying && (playing_ || sought));
      });
}

void CaptionPlayback::fail(const QString& text) {
  // The build failed: nothing plays, and the next attach builds again.
  waitsForPicture_ = false;
  setLoading(false);
  if (item_) item_->sound->stop();
  output_->setActive(false);
  item_.reset();
  loaded_.reset();
  setPlaying(false);
  setError(text);
  emit failed(text);
}

void CaptionPlayback::install(std::shared_ptr<PlaybackItem> item, double target, bool resume) {
  output_->setActive(false);
  if (item_) item_->sound->stop();
  item_ = std::move(item);
  playing_ = false;
  waitsForPicture_ = false;
  reporter_.stop();
  dropped_ = shown_ = 0;
  setDuration(keptLength(loaded_ ? loaded_->map : TimeMap()));
  setLoading(false);
  target = playableTime(target, duration_);
  position_ = target;
  seekPicture(target);
  tick(target);
  if (resume) {
    play();
  } else {
    playing_ = true;  // so that setPlaying reports the stop
    setPlaying(false);
  }
}

void CaptionPlayback::detach() {
  building_.cancel();
  building_ = {};
  waitsForPicture_ = false;
  output_->setActive(false);
  if (item_) item_->sound->stop();
  item_.reset();
  loaded_.reset();
  project_ = nullptr;
  untouched_ = false;
  position_ = 0;
  frame_ = {};
  setPlaying(false);
  setLoading(false);
  if (time_ != 0) {
    time_ = 0;
    emit timeChanged();
  }
  setDuration(0);
  refreshActive();
}

void CaptionPlayback::startSound(double t) {
  anchorTime_ = t;
  anchorRate_ = rate_;
  anchorFrames_ = item_->sound->start(LibAv::ticksFromSeconds(t), rate_);
  item_->lateness->anchorTime = anchorTime_;
  item_->lateness->anchorRate = anchorRate_;
  item_->lateness->anchorFrames = anchorFrames_;
}

void CaptionPlayback::play() {
  if (!item_ || playing_) return;
  if (position_ >= duration_) position_ = std::max(0.0, duration_ - 0.001);
  setPlaying(true);
  waitForPicture();
}

bool CaptionPlayback::pictureReady() const {
  return item_ && (item_->video->queued() >= picturesBeforeStart || item_->video->finished() || item_->video->error());
}

void CaptionPlayback::waitForPicture() {
  if (pictureReady()) {
    startClock();
    return;
  }
  // The clock stands at the position until the pictures are there.
  waitsForPicture_ = true;
  waitSince_ = steadyNow();
}

void CaptionPlayback::startClock() {
  waitsForPicture_ = false;
  if (!item_ || !playing_) return;
  startSound(position_);
  output_->setActive(true);
  item_->lateness->playing = true;
}

void CaptionPlayback::pause() {
  if (!playing_) return;
  position_ = clockNow();
  waitsForPicture_ = false;
  output_->setActive(false);
  if (item_) item_->sound->stop();
  setPlaying(false);
  tick(position_);
}

void CaptionPlayback::toggle() {
  if (!item_) return;
  untouched_ = false;
  if (playing_) {
    pause();
    return;
  }
  if (time_ >= duration_ - 0.05) seek(0);
  play();
}

void CaptionPlayback::seek(double t) {
  untouched_ = false;
  ++seeks_;
  const double target = playableTime(t, duration_);
  // The clock moves first: a listener told of the new time reads it back.
  position_ = target;
  if (item_) {
    setError({});
    seekPicture(target);
    if (playing_) {
      // Playing on from the new position once its pictures are read.
      output_->setActive(false);
      item_->sound->stop();
      item_->lateness->playing = false;
      waitForPicture();
    }
  }
  tick(target);
}

void CaptionPlayback::stepFrames(int n) {
  pause();
  double rate = 30;
  if (project_ && project_->media() && project_->media()->frameRate > 0) rate = project_->media()->frameRate;
  const double f = 1.0 / rate;
  seek(std::round(time_ / f) * f + n * f);
}

void CaptionPlayback::seekPicture(double t) {
  if (!item_) return;
  const CaptionComposition& c = item_->composition;
  // The frame that covers t: the last one starting at or before it.
  const std::int64_t ticks = LibAv::ticksFromSeconds(t);
  std::int64_t index = c.frameAtOrAfter(ticks);
  if (index > 0 && c.frameTicks(index) > ticks) --index;
  item_->video->seek(c.frameTicks(index));
}

double CaptionPlayback::clockNow() const {
  if (!playing_ || !item_ || waitsForPicture_) return position_;
  return std::min(duration_, soundTime(*output_, anchorTime_, anchorFrames_, anchorRate_));
}

double CaptionPlayback::currentTime() const { return item_ ? clockNow() : time_; }

double CaptionPlayback::currentTime(double hostTime) const {
  if (!item_) return time_;
  double t = clockNow();
  if (playing_ && !waitsForPicture_ && std::isfinite(hostTime)) t += (hostTime - steadyNow()) * anchorRate_;
  if (!std::isfinite(t)) return time_;
  return std::clamp(t, 0.0, std::max(0.0, duration_));
}

double CaptionPlayback::preview(double t) const {
  if (!untouched_ || playing_ || !project_) return t;
  const CaptionTimeline& timeline = project_->derived().timeline;
  if (timeline.cues.isEmpty()) return t;
  const TimedCue& first = timeline.cues.front();
  if (first.start > t) return std::min(first.start + 0.02, first.end);
  return t;
}

QImage CaptionPlayback::frameAt(double t) {
  if (!item_) return frame_.image;
  CompositionFrame due;
  // Playing, the frame nearest the display time shows, so that a display and a
  // picture of the same rate never double or skip a frame on a little jitter.
  // Standing still, the frame that covers the time.
  const std::int64_t ahead = playing_ ? item_->composition.frameTicks(1) / 2 : 1;
  const int taken = item_->video->takeUntil(LibAv::ticksFromSeconds(t) + ahead, due);
  if (taken == 0) return frame_.image;
  if (due.skipped) {
    // Too late to have been converted: the picture stays on the last one shown.
    if (playing_) dropped_ += taken;
    return frame_.image;
  }
  if (due.missing) {
    // The file ended early: stay on the last picture that was there.
    if (playing_) {
      pause();
      setError(unreadable);
      emit failed(unreadable);
    }
    return frame_.image;
  }
  frame_ = std::move(due);
  if (playing_) {
    shown_ += 1;
    dropped_ += taken - 1;
  }
  return frame_.image;
}

std::optional<double> CaptionPlayback::frameTime() const {
  if (frame_.image.isNull()) return std::nullopt;
  return LibAv::secondsFromTicks(frame_.ticks);
}

void CaptionPlayback::checkReaders() {
  if (!item_) return;
  std::exception_ptr error = item_->sound->error();
  if (!error) error = item_->video->error();
  if (error) {
    const QString text = message(error);
    pause();
    setError(text);
    emit failed(text);
    return;
  }
  if (item_->sound->ended() && output_->queued() == 0 && output_->played() >= output_->handedOver()) {
    // The end of the sound is the end of the item: pause there.
    output_->setActive(false);
    item_->sound->stop();
    position_ = duration_;
    setPlaying(false);
    tick(position_);
  }
}

void CaptionPlayback::report() {
  checkReaders();
  if (waitsForPicture_ && (pictureReady() || steadyNow() - waitSince_ > longestStartWait)) startClock();
  if (playing_) tick(clockNow());
}

void CaptionPlayback::setRenderSize(QSize pixels) {
  if (pixels == renderSize_) return;
  renderSize_ = pixels;
  if (item_ && fitted(item_->upright, pixels) != renderSize()) resize_.start();
}

QSize CaptionPlayback::renderSize() const {
  if (!item_) return fitted(QSizeF(), renderSize_);
  return item_->video->composition().renderSize.toSize();
}

QSize CaptionPlayback::pictureSize() const { return item_ ? fitted(item_->upright, renderSize_) : QSize(); }

void CaptionPlayback::rebuildPicture() {
  if (!item_ || pictureSize() == renderSize()) return;
  try {
    item_->video = item_->readPictures(renderSize_);
  } catch (const std::exception&) {
    fail(unreadable);
    return;
  }
  seekPicture(clockNow());
}
