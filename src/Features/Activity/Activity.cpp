/*
 * Turns the caption store's documents and export jobs into one progress phase, a list of unread
 * results and the rows and summary of an activity list. steps() lists the store's work, update()
 * feeds it to the round, and the outcome decides the phase: running while a step is active,
 * finished while there are results or for a short farewell, else idle. results(), items() and
 * summary() read the store afresh, so they follow jobs that change after a round has ended.
 */
#include "Features/Activity/Activity.h"

#include "Core/DisplayFormat.h"
#include "Features/Captions/Store/CaptionStore.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

using PhaseKind = CaptionPhase::Kind;

bool isTranscribing(PhaseKind kind) {
  return kind == PhaseKind::extracting || kind == PhaseKind::transcribing || kind == PhaseKind::finishing;
}

// A document's share of work while it is transcribed.
std::optional<double> transcriptionProgress(const CaptionPhase& phase) {
  // Extraction fills 0 to 0.08, transcription 0.08 to 0.96, and finishing stands at 0.97, so a
  // half-done transcription gives 0.08 + 0.44 = 0.52.
  switch (phase.kind) {
    case PhaseKind::extracting: return 0.08 * phase.fraction;
    case PhaseKind::transcribing: return 0.08 + 0.88 * phase.fraction;
    case PhaseKind::finishing: return 0.97;
    default: return std::nullopt;
  }
}

std::optional<QString> percentText(std::optional<double> progress) {
  if (!progress) return std::nullopt;
  return Format::percent(progress);
}

}  // namespace

ActivityItem ActivityItem::of(const CaptionProject& project) {
  ActivityItem item;
  item.id = project.id();
  item.title = QFileInfo(project.url()).fileName();
  if (!project.thumbnail().isNull()) item.image = project.thumbnail();
  item.icon = project.media() && project.media()->hasVideo ? IconName::video : IconName::headphones;
  item.isRunning = isTranscribing(project.phase().kind);
  item.progress = transcriptionProgress(project.phase());
  item.status = item.isRunning ? QStringLiteral("Transcribing…") : project.phase().text();
  item.detail = percentText(item.progress);
  return item;
}

ActivityItem ActivityItem::of(const CaptionExportJob& job) {
  ActivityItem item;
  item.id = job.id;
  item.title = job.filename;
  item.image = job.thumbnail;
  item.icon = IconName::captions;
  item.isRunning = job.phase == JobPhase::running;
  item.progress = job.progress;
  // Whatever isn't running reads as queued, so only queued and running jobs belong here; items()
  // passes no others.
  item.status = item.isRunning ? QStringLiteral("Saving ") + job.label() + QStringLiteral("…") : QStringLiteral("Queued");
  item.detail = percentText(item.progress);
  return item;
}

Activity::Activity(CaptionStore& captions, Timer timer, QObject* parent)
    : QObject(parent), captions_(captions), timer_(std::move(timer)) {
  if (!timer_) {
    QPointer<Activity> self(this);
    timer_ = [self](int ms, std::function<void()> fn) -> std::function<void()> {
      auto* t = new QTimer(self.data());
      t->setSingleShot(true);
      QObject::connect(t, &QTimer::timeout, t, [t, fn] {
        // Deletion is deferred, so the timer and the fn its connection holds outlive this call.
        t->deleteLater();
        fn();
      });
      t->start(ms);
      // Once the timer has fired and gone the guard is null, and a late cancel does nothing.
      QPointer<QTimer> guard(t);
      return [guard] {
        if (!guard) return;
        guard->stop();
        guard->deleteLater();
      };
    };
  }
}

Activity::~Activity() { cancelFarewell(); }

void Activity::setPhase(const Phase& phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit phaseChanged();
}

void Activity::setNotice(const std::optional<ExportNotice>& notice) {
  if (notice == notice_) return;
  notice_ = notice;
  emit noticeChanged();
}

void Activity::setResultIDs(const QList<QUuid>& ids) {
  if (ids == resultIDs_) return;
  resultIDs_ = ids;
  emit resultIDsChanged();
}

void Activity::cancelFarewell() {
  // The member is emptied before the call, so one cancel function never runs twice.
  if (farewell_) std::exchange(farewell_, nullptr)();
}

QList<ActivityStep> Activity::steps() const {
  QList<ActivityStep> steps;
  using State = ActivityStep::State;
  for (const auto& p : captions_.projects()) {
    const CaptionPhase& phase = p->phase();
    switch (phase.kind) {
      case PhaseKind::preparing:
      case PhaseKind::needsModel: break;
      // Waiting work counts as active at 0, which keeps the round open until the queue is empty.
      case PhaseKind::queued: steps.append({p->id(), State::active(0)}); break;
      case PhaseKind::extracting:
      case PhaseKind::transcribing:
      case PhaseKind::finishing: steps.append({p->id(), State::active(*transcriptionProgress(phase))}); break;
      case PhaseKind::ready: steps.append({p->id(), State::done()}); break;
      case PhaseKind::failed: steps.append({p->id(), State::failed()}); break;
      case PhaseKind::canceled: steps.append({p->id(), State::canceled()}); break;
    }
  }
  for (const CaptionExportJob& job : captions_.exports()) {
    switch (job.phase) {
      case JobPhase::queued: steps.append({job.id, State::active(0)}); break;
      case JobPhase::running: steps.append({job.id, State::active(job.progress.value_or(0))}); break;
      case JobPhase::done: steps.append({job.id, State::done()}); break;
      case JobPhase::error: steps.append({job.id, State::failed()}); break;
      case JobPhase::canceled: steps.append({job.id, State::canceled()}); break;
    }
  }
  return steps;
}

void Activity::update(const QList<ActivityStep>& steps) {
  const bool wasEmpty = round_.isEmpty();
  // Ids are gathered over the whole round, because jobs that finish early are no longer active
  // when it ends.
  for (const ActivityStep& step : steps)
    if (step.state.kind == ActivityStep::State::Kind::active) members_.insert(step.id);
  const ActivityRound::Outcome outcome = round_.update(steps);
  if (outcome == ActivityRound::Outcome::ongoing) {
    // A farewell left from the last round would otherwise set the phase to idle in the middle of
    // this one.
    cancelFarewell();
    setPhase(Phase::running(round_.progress()));
    return;
  }
  // No round was open, so there is no ending to announce; without this return, an update during
  // the farewell would fall through to idle and cut it short.
  if (wasEmpty) return;

  QList<QUuid> finished;
  QStringList saved;
  for (const CaptionExportJob& job : captions_.exports()) {
    if (!members_.contains(job.id) || (job.phase != JobPhase::done && job.phase != JobPhase::error)) continue;
    finished.append(job.id);
    if (job.phase == JobPhase::done && !saved.contains(job.filename)) saved.append(job.filename);
  }
  members_.clear();
  QList<QUuid> ids = finished;
  for (const QUuid& id : resultIDs_)
    if (!finished.contains(id)) ids.append(id);
  // The ids are stored before results() reads them and before the phase changes, so phaseChanged
  // listeners find the new list.
  setResultIDs(ids);
  // The fresh id makes saving the same names again a different notice, which setNotice would
  // otherwise ignore.
  if (!saved.isEmpty()) setNotice(ExportNotice{QUuid::createUuid(), saved});

  if (!results().isEmpty()) {
    setPhase(Phase::finished());
  } else if (outcome == ActivityRound::Outcome::succeeded) {
    setPhase(Phase::finished());
    cancelFarewell();
    QPointer<Activity> self(this);
    // A successful round without export results, such as transcriptions alone, shows as finished
    // for 1600 ms and then goes idle by itself.
    farewell_ = timer_(farewellMs, [self] {
      if (!self) return;
      self->farewell_ = nullptr;
      self->setPhase(Phase::idle());
    });
  } else {
    setPhase(Phase::idle());
  }
}

void Activity::acknowledge() {
  // Results from earlier rounds stay while a new one runs; a finish without result ids is left to
  // its timer.
  if (phase_.kind != Phase::Kind::finished || resultIDs_.isEmpty()) return;
  setResultIDs({});
  setPhase(Phase::idle());
}

// Ids are checked against the store's current jobs, so a result that was removed or is queued
// again drops out though its id remains.
QList<CaptionExportJob> Activity::results() const {
  QList<CaptionExportJob> out;
  for (const CaptionExportJob& job : captions_.exports())
    if (resultIDs_.contains(job.id) && (job.phase == JobPhase::done || job.phase == JobPhase::error)) out.append(job);
  return out;
}

QList<ActivityItem> Activity::items() const {
  QList<ActivityItem> rows;
  for (const auto& p : captions_.projects()) {
    const PhaseKind kind = p->phase().kind;
    if (kind == PhaseKind::preparing || kind == PhaseKind::queued || isTranscribing(kind))
      rows.append(ActivityItem::of(*p));
  }
  const auto& jobs = captions_.exports();
  for (auto it = jobs.crbegin(); it != jobs.crend(); ++it)
    if (it->phase == JobPhase::queued || it->phase == JobPhase::running) rows.append(ActivityItem::of(*it));
  // Stable, so running and waiting rows each keep the order built above: documents first, then
  // jobs from the store's last to its first.
  std::stable_partition(rows.begin(), rows.end(), [](const ActivityItem& row) { return row.isRunning; });
  return rows;
}

QString Activity::summary() const {
  QStringList parts;
  if (phase_.kind == Phase::Kind::finished) {
    const QList<CaptionExportJob> done = results();
    if (done.isEmpty()) return QStringLiteral("Saved");
    const auto saved = std::count_if(done.begin(), done.end(), [](const auto& j) { return j.phase == JobPhase::done; });
    const auto failed = done.size() - saved;
    if (saved > 0) parts << QString::number(saved) + QStringLiteral(" saved");
    if (failed > 0) parts << QString::number(failed) + QStringLiteral(" failed");
    return parts.join(QStringLiteral(", "));
  }
  int transcribing = 0;
  for (const auto& p : captions_.projects())
    if (isTranscribing(p->phase().kind)) ++transcribing;
  const int exporting = captions_.exportingCount();
  const int queued = captions_.waitingCount() + captions_.exportQueuedCount();
  if (transcribing > 0) parts << QString::number(transcribing) + QStringLiteral(" transcribing");
  if (exporting > 0) parts << QString::number(exporting) + QStringLiteral(" exporting");
  if (queued > 0) parts << QString::number(queued) + QStringLiteral(" queued");
  return parts.join(QStringLiteral(", "));
}

// Looks at unacknowledged export jobs only, so a failed transcription doesn't show here.
bool Activity::hasFailures() const {
  const QList<CaptionExportJob> done = results();
  return std::any_of(done.begin(), done.end(), [](const auto& j) { return j.phase == JobPhase::error; });
}
