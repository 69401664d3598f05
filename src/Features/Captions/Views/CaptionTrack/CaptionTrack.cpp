/*
 * Connects one project to the timeline view that draws it. Project signals queue a refresh, which
 * passes the derived blocks, duration, time map and waveform to the view. Gestures come back
 * through the view's callbacks: retimes go to the coordinator, which edits the project, and seeks
 * go to the player clock. The waveform is read in the background and kept under the path of the
 * playable media.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"

#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackView.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"
#include "Features/Captions/Views/CaptionTrack/WaveformCache.h"

#include <QPainter>

CaptionTrack::CaptionTrack(PlayerClock* playback, QWidget* parent)
    : QWidget(parent), playback_(playback), view_(new CaptionTrackView(playback, this)) {
  setFixedHeight(stripHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A false answer, also given while no project is set, makes the view treat the press as a scrub.
  view_->onBegin = [this](const QUuid& id) { return project_ && coordinator_.begin(*project_, id); };
  view_->onRetime = [this](double start, double end) {
    if (project_) coordinator_.retime(*project_, start, end);
  };
  view_->onEnd = [this] { coordinator_.end(); };
  view_->onSeek = [this](double t) { playback_->seek(t); };
}

CaptionTrack::~CaptionTrack() { loading_.cancel(); }

void CaptionTrack::setProject(CaptionProject* project) {
  if (project == project_) return;
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  project_ = project;
  // Drops the words captured from the previous project, so a gesture still under way can't write
  // them into the new one.
  coordinator_.end();
  if (project) {
    // When the project is destroyed, the QPointer is already null once the queued refresh runs, so
    // the view is emptied.
    connections_ << connect(project, &CaptionProject::revisionChanged, this, &CaptionTrack::schedule)
                 << connect(project, &CaptionProject::mediaChanged, this, &CaptionTrack::schedule)
                 << connect(project, &QObject::destroyed, this, &CaptionTrack::schedule);
  }
  refresh();
}

void CaptionTrack::schedule() {
  // A drag makes one revision per mouse move: refresh once per event-loop pass.
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

void CaptionTrack::refresh() {
  // Cleared first, so a change signalled during the refresh can queue another one.
  pending_ = false;
  loadWaveform();
  if (!project_) {
    view_->updateContent(std::nullopt, {}, 0, TimeMap(), nullptr);
    return;
  }
  const CaptionDerived& derived = project_->derived();
  view_->updateContent(project_->id(), CaptionTrackCanvas::blocks(derived), CaptionTrackCanvas::duration(derived.map),
                       derived.map, waveform_);
}

void CaptionTrack::loadWaveform() {
  std::optional<QString> key;
  if (project_ && project_->media()) key = project_->media()->playable;
  // Edits refresh often with the same media; returning here keeps a finished waveform or a running
  // read.
  if (key == waveformKey_) return;
  waveformKey_ = key;
  loading_.cancel();
  waveform_.reset();
  if (!key || !project_->media()->hasAudio) return;
  if (auto cached = WaveformCache::find(*key)) {
    waveform_ = std::move(cached);
    return;
  }
  const QString path = *key;
  loading_ = Background::run(
      this, [path](std::stop_token stop) { return Waveform::load(path, stop); },
      [this, path](Background::Outcome<std::optional<Waveform>> outcome) {
        // The media may have changed during the read, so a result for another path is dropped.
        if (!outcome.ok() || !outcome.get() || waveformKey_ != path) return;
        auto wave = std::make_shared<const Waveform>(std::move(*outcome.get()));
        WaveformCache::store(path, wave);
        waveform_ = std::move(wave);
        // This calls loadWaveform again, which returns at once because the key is unchanged.
        refresh();
        emit waveformLoaded();
      });
}

void CaptionTrack::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(Theme::continuous(rect(), 12), Theme::card);
}

void CaptionTrack::resizeEvent(QResizeEvent*) { view_->setGeometry(rect()); }
