/*
 * Holds a document's draft and routes changes to it through one path: edit works on a copy,
 * records an undo step and hands the result to apply, which stores it, raises the revision and
 * calls onChange. Undo, redo and replace join that path at apply. The revision also keys the cache
 * in derived, where cues, time map and timeline are computed from draft and media. Undo steps hold
 * whole drafts and may share a stack with other documents, so a project takes its own steps out
 * before it goes away.
 */
#include "Features/Captions/Engine/CaptionProject.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/DraftStore.h"

#include <QFileInfo>

#include <chrono>
#include <cmath>

// One undo step of a document: the draft before the edit and, once undone,
// the draft to redo to. The stack runs redo() on push; that first call must
// not apply the edit again.
class CaptionDraftCommand : public QUndoCommand {
public:
  CaptionDraftCommand(CaptionProject* project, CaptionDraft before, const QString& name)
      : project_(project), before_(std::move(before)) {
    setText(name);
  }

  void undo() override {
    if (!project_) return;
    // Taken now and not at the push, because later edits may have merged into this step without a
    // push of their own.
    after_ = project_->draft();
    project_->restore(before_);
  }

  void redo() override {
    if (first_) {
      first_ = false;
      return;
    }
    if (!project_) return;
    before_ = project_->draft();
    project_->restore(after_);
  }

  bool belongsTo(const CaptionProject* project) const { return project_ == project; }
  // A null project turns undo and redo into no-ops, and QUndoStack deletes an obsolete command
  // once it is reached.
  void detach() {
    project_ = nullptr;
    setObsolete(true);
  }

private:
  QPointer<CaptionProject> project_;
  CaptionDraft before_;
  CaptionDraft after_;
  bool first_ = true;
};

namespace {

double steadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double clamp(double v) { return std::min(std::max(v, 0.05), 0.95); }

}  // namespace

CaptionProject::CaptionProject(QString url, const CaptionStyle& style, const TranscriptionOptions& options,
                               QObject* parent)
    : QObject(parent), clock(steadySeconds), url_(std::move(url)), key_(DraftStore::key(url_)) {
  const std::optional<CaptionDraft> stored = DraftStore::read(key_);
  // A stored draft counts only once it was transcribed; it then wins over the given style and
  // options.
  draft_ = stored && stored->transcribed ? *stored : CaptionDraft::fresh(style, options);
}

// Runs while the commands' QPointers still point here, as QObject clears them only in its own
// destructor, so belongsTo can still find our steps.
CaptionProject::~CaptionProject() { removeUndoActions(); }

void CaptionProject::setMedia(const std::optional<CaptionMedia>& media) {
  if (media == media_) return;
  media_ = media;
  emit mediaChanged();
  setRevision(revision_ + 1);
}

void CaptionProject::setThumbnail(const QImage& image) {
  if (image == thumbnail_) return;
  thumbnail_ = image;
  emit thumbnailChanged();
}

void CaptionProject::setPhase(const CaptionPhase& phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit phaseChanged();
}

void CaptionProject::setDetectingPauses(bool running) {
  if (running == detectingPauses_) return;
  detectingPauses_ = running;
  emit detectingPausesChanged();
}

void CaptionProject::setRevision(int revision) {
  if (revision == revision_) return;
  revision_ = revision;
  emit revisionChanged();
}

void CaptionProject::setUndoStack(QUndoStack* stack) { undoStack_ = stack; }

void CaptionProject::removeUndoActions() {
  if (!undoStack_) return;
  bool onlyOurs = true;
  for (int i = 0; i < undoStack_->count(); ++i) {
    const auto* command = dynamic_cast<const CaptionDraftCommand*>(undoStack_->command(i));
    if (!command || !command->belongsTo(this)) onlyOurs = false;
  }
  if (onlyOurs) {
    undoStack_->clear();
    return;
  }
  // Steps of other documents stay; ours become inert and leave the stack when reached.
  for (int i = 0; i < undoStack_->count(); ++i) {
    auto* command = const_cast<CaptionDraftCommand*>(dynamic_cast<const CaptionDraftCommand*>(undoStack_->command(i)));
    if (command && command->belongsTo(this)) command->detach();
  }
}

void CaptionProject::push(const CaptionDraft& before, const QString& name) {
  if (undoStack_) undoStack_->push(new CaptionDraftCommand(this, before, name));
}

void CaptionProject::edit(const QString& name, const std::optional<QString>& key,
                          const std::function<void(CaptionDraft&)>& change) {
  emit aboutToEdit();
  CaptionDraft copy = draft_;
  change(copy);
  if (copy == draft_) return;
  const double now = clock();
  // The time is renewed by each edit with a key, so the window runs from the latest one: with a
  // window of 1 s, edits at 0, 0.8 and 1.6 s under one key would form one step. An edit without a
  // key ends the run.
  const bool merges = key && coalescing_ && coalescing_->key == *key && now - coalescing_->at < coalescingWindow;
  if (!merges) push(draft_, name);
  if (key)
    coalescing_ = Coalescing{*key, now};
  else
    coalescing_.reset();
  apply(copy);
}

void CaptionProject::restore(const CaptionDraft& draft) {
  // Without this, an edit soon after an undo could merge into the undone step and get no step of
  // its own.
  coalescing_.reset();
  apply(draft);
}

void CaptionProject::replace(const CaptionDraft& draft, bool undoable, const QString& name) {
  if (undoable) {
    // Replacing an untranscribed draft leaves no step, so undo cannot lead back to the state
    // before the first transcript.
    if (draft_.transcribed && draft != draft_) push(draft_, name);
  } else {
    removeUndoActions();
  }
  coalescing_.reset();
  apply(draft);
}

void CaptionProject::apply(const CaptionDraft& draft) {
  const bool changed = draft != draft_;
  draft_ = draft;
  if (changed) emit draftChanged();
  setRevision(revision_ + 1);
  if (onChange) onChange(*this);
}

const CaptionDerived& CaptionProject::derived() const {
  // The returned reference lasts only until a call after a revision change refills the cache.
  if (cached_ && cached_->first == revision_) return cached_->second;
  double duration = 0;
  if (media_)
    duration = media_->duration;
  else if (!draft_.words.isEmpty())
    duration = draft_.words.last().end;

  CaptionDerived result;
  // A frame rate the loader could not tell would make every boundary NaN: snap to nothing then.
  const double frame = media_ && media_->frameRate > 0 && std::isfinite(media_->frameRate) ? 1.0 / media_->frameRate : 0;
  result.map = media_ ? TimeMap::cutting(cuts(), duration, frame, shortestSegment)
                      : TimeMap(duration, {{0, duration}});
  const CaptionStyle& style = draft_.style;
  const CaptionLayoutRules rules{style.maxWordsPerLine, style.maxCharactersPerLine, style.maxLines, cueGap};
  const QList<CaptionGrouper::CueRun> runs = CaptionGrouper::cueRuns(draft_.words, rules);
  result.cues.reserve(runs.size());
  for (const CaptionGrouper::CueRun& run : runs) result.cues.append(CaptionCue{draft_.words.mid(run.first, run.count)});
  result.timeline = CaptionTimeline::make(draft_.words, style, result.map, runs);
  cached_.emplace(revision_, std::move(result));
  return cached_->second;
}

QList<TimeRange> CaptionProject::cuts() const {
  if (!draft_.cutPauses || !media_) return {};
  return SilenceDetector::cuts(draft_.silences, draft_.silence.padding, media_->duration, draft_.removed);
}

bool CaptionProject::move(const TimedCue& cue, const CaptionPlace& place, bool together) {
  const int before = revision_;
  if (together) {
    // The shift is measured from where the dragged cue stands, its own place or else the style's:
    // going from 0.5 to 0.6 moves everything by 0.1.
    const CaptionPlace base = cue.place ? CaptionPlace{clamp(cue.place->x), clamp(cue.place->y)}
                                        : CaptionPlace{clamp(draft_.style.horizontal), clamp(draft_.style.position)};
    moveAll(place.x - base.x, place.y - base.y, std::nullopt);
    return revision_ != before;
  }
  const QList<CaptionCue>& cues = derived().cues;
  const auto found = std::find_if(cues.cbegin(), cues.cend(), [&](const CaptionCue& c) { return c.id() == cue.id; });
  if (found == cues.cend()) return false;
  // Copied out because edit raises the revision, after which derived may replace the list.
  const QUuid firstId = found->id();
  const qsizetype count = found->words.size();
  edit(QStringLiteral("Move Caption"), std::nullopt, [&](CaptionDraft& d) {
    for (qsizetype i = 0; i < d.words.size(); ++i) {
      if (d.words[i].id != firstId) continue;
      d.words[i].place = place;
      // A cue's place sits on its first word; places left on its later words are cleared, and the
      // bounds check guards a run cut short by the end of the list.
      for (qsizetype j = i + 1; j < i + count && j < d.words.size(); ++j) d.words[j].place.reset();
      break;
    }
  });
  return revision_ != before;
}

void CaptionProject::moveAll(double dx, double dy, const std::optional<QString>& key) {
  edit(QStringLiteral("Move Captions"), key, [&](CaptionDraft& d) {
    // The inner clamp brings a stored value into range before the shift: 0.98 with -0.1 gives
    // 0.85, not 0.88.
    d.style.horizontal = clamp(clamp(d.style.horizontal) + dx);
    d.style.position = clamp(clamp(d.style.position) + dy);
    CaptionEdits::shiftPlaces(dx, dy, d.words);
  });
}

void CaptionProject::rename(const QString& text) {
  const QString base = QFileInfo(url_).completeBaseName();
  edit(QStringLiteral("Rename"), std::nullopt, [&](CaptionDraft& d) {
    // No name is stored when it matches the file's; completeBaseName drops just the last suffix,
    // so "talk.v2.mp4" gives "talk.v2".
    if (text.isEmpty() || text == base)
      d.name.reset();
    else
      d.name = text;
  });
}

void CaptionProject::resetPlace(const CaptionCue& cue) {
  if (cue.words.isEmpty()) return;
  edit(QStringLiteral("Reset Position"), std::nullopt, [&](CaptionDraft& d) {
    for (qsizetype i = 0; i < d.words.size(); ++i) {
      if (d.words[i].id != cue.id()) continue;
      for (qsizetype j = i; j < i + cue.words.size() && j < d.words.size(); ++j) d.words[j].place.reset();
      break;
    }
  });
}

void CaptionProject::resetAllPlaces() {
  edit(QStringLiteral("Reset Positions"), std::nullopt, [](CaptionDraft& d) {
    for (CaptionWord& w : d.words) w.place.reset();
  });
}

QSizeF CaptionProject::outputSize() const {
  if (media_ && media_->hasVideo && media_->size.width() > 0 && media_->size.height() > 0)
    return draft_.frame.value_or(VideoFrame()).outputFor(media_->size);
  return {1920, 1080};
}

bool CaptionProject::showsGuides() const {
  if (!media_ || !media_->hasVideo) return false;
  // 0.5625 is 9/16: 1080 x 1920 passes, while 1080 x 1350 gives 0.8 and fails.
  const QSizeF size = outputSize();
  return size.height() > 0 && std::abs(size.width() / size.height() - 0.5625) < 0.02;
}

void CaptionProject::reframe(const QString& name, const std::optional<QString>& key,
                             const std::function<void(VideoFrame&)>& change) {
  if (!media_) return;
  // The prefix keeps these edits from merging with others that use the same key.
  const std::optional<QString> prefixed = key ? std::optional<QString>(QStringLiteral("frame-") + *key) : std::nullopt;
  const QSizeF source = media_->size;
  edit(name, prefixed, [&](CaptionDraft& d) {
    VideoFrame frame = d.frame.value_or(VideoFrame());
    change(frame);
    if (source.width() > 0 && source.height() > 0) {
      frame.zoom = std::min(std::max(frame.zoom, 1.0), 4.0);
      // Zoom is limited first because the crop is computed from the frame. The centre of the
      // resulting crop is then stored as fractions of the source: a crop centred at 960, 540 in
      // 1920 x 1080 gives 0.5, 0.5.
      const QRectF crop = frame.cropIn(source);
      frame.x = crop.center().x() / source.width();
      frame.y = crop.center().y() / source.height();
    }
    d.frame = frame;
  });
}
