#include "Features/Captions/Store/CaptionStore.h"

#include "Core/StoredFile.h"

#include "Core/AppSettings.h"
#include "Core/ConcurrencyLimiter.h"
#include "Core/PauseDetection.h"
#include "Core/TranscriptionError.h"
#include "Core/WhisperModels.h"
#include "Core/WordTiming.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Features/Files/MediaKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

namespace {

const QString languageKey = QStringLiteral("captionLanguage");
const QString translateKey = QStringLiteral("captionTranslate");
const QString exportChoiceKey = QStringLiteral("captionExportChoice");
const QString videoOptionsKey = QStringLiteral("captionVideoOptions");

// Shared by every store: at most two media files load at once, in the order
// they were opened.
ConcurrencyLimiter& openLimiter() {
  static ConcurrencyLimiter limiter(2);
  return limiter;
}

// Current- and parent-folder components removed; links are not resolved.
QString standardized(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

std::optional<QJsonObject> storedJson(const QVariant& value) {
  if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

QString compact(const QJsonObject& object) {
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TessikError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Something went wrong.");
  }
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Sleeps on the steady clock; a stop request ends the wait early.
void sleepFor(double seconds, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock held(lock);
  wake.wait_for(held, stop, std::chrono::duration<double>(seconds), [] { return false; });
}

bool isTranscribing(const CaptionPhase& phase) {
  using Kind = CaptionPhase::Kind;
  return phase.kind == Kind::extracting || phase.kind == Kind::transcribing || phase.kind == Kind::finishing;
}

struct TranscriptionOutcome {
  WhisperResult result;          // words already lined up against the fixed detection
  QList<TimeRange> silences;     // detection with the document's settings
};

}  // namespace

class CaptionStore::RunGate {
public:
  void finish() {
    std::lock_guard held(lock_);
    ended_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return ended_; });
  }

private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool ended_ = false;
};

CaptionStore::CaptionStore(AppSettings& settings, WhisperModels& models, CaptionPresets& presets, QSettings& defaults,
                           Transcriber transcriber, Exporter exporter, QObject* parent)
    : QObject(parent),
      settings_(settings),
      models_(models),
      presets_(presets),
      defaults_(defaults),
      transcriber_(transcriber ? std::move(transcriber) : Transcriber(WhisperRunner::transcribe)),
      exporter_(exporter ? std::move(exporter) : Exporter([](const CaptionExportPlan& plan, const ExportProgress& onProgress,
                                                             std::stop_token stop) {
        return CaptionExporter::run(plan, onProgress, stop);
      })) {
  const QVariant language = defaults_.value(languageKey);
  if (language.typeId() == QMetaType::QString) options_.language = language.toString();
  options_.translate = StoredSetting::boolean(defaults_.value(translateKey)).value_or(false);
  if (const auto json = storedJson(defaults_.value(exportChoiceKey)))
    if (const auto choice = exportChoiceFromJson(*json)) exportChoice_ = *choice;
  if (const auto json = storedJson(defaults_.value(videoOptionsKey)))
    if (const auto video = videoExportOptionsFromJson(*json)) videoOptions_ = *video;

  QPointer<CaptionStore> self(this);
  models_.setOnInstall([self] {
    if (self) self->modelInstalled();
  });
}

CaptionStore::~CaptionStore() {
  // A pending save would be lost with its timer.
  flushAll();
  models_.setOnInstall([] {});
  for (const auto& task : preparing_) task.cancel();
  for (const auto& task : detecting_) task.cancel();
  if (working_) working_->task.cancel();
  for (const auto& task : exporting_) task.cancel();
  for (const ProjectPtr& project : projects_) project->onChange = nullptr;
}

CaptionStore::ProjectPtr CaptionStore::project(const QUuid& id) const {
  for (const ProjectPtr& p : projects_)
    if (p->id() == id) return p;
  return nullptr;
}

void CaptionStore::setSelectedID(const std::optional<QUuid>& id) {
  if (id == selectedID_) return;
  selectedID_ = id;
  emit selectedIDChanged();
}

void CaptionStore::setOptions(const TranscriptionOptions& options) {
  defaults_.setValue(languageKey, options.language);
  defaults_.setValue(translateKey, options.translate);
  if (options == options_) return;
  options_ = options;
  emit optionsChanged();
}

void CaptionStore::setVideoOptions(const VideoExportOptions& options) {
  defaults_.setValue(videoOptionsKey, compact(toJson(options)));
  if (options == videoOptions_) return;
  videoOptions_ = options;
  emit videoOptionsChanged();
}

void CaptionStore::setExportChoice(const ExportChoice& choice) {
  defaults_.setValue(exportChoiceKey, compact(toJson(choice)));
  if (choice == exportChoice_) return;
  exportChoice_ = choice;
  emit exportChoiceChanged();
}

void CaptionStore::addFiles(const QStringList& files) {
  QSet<QString> known;
  for (const ProjectPtr& p : projects_) known.insert(standardized(p->url()));
  std::optional<QUuid> candidate;
  bool added = false;
  for (const QString& file : files) {
    const QString path = standardized(file);
    const auto kind = mediaKindFromExtension(QFileInfo(file).suffix());
    if (kind != MediaKind::video && kind != MediaKind::audio) continue;
    // Regular files only: a pipe or a device named like a clip would never finish opening.
    if (!QFileInfo(path).isFile()) continue;
    if (!known.contains(path)) {
      known.insert(path);
      auto project = ProjectPtr(new CaptionProject(file, presets_.lastStyle(), options_),
                                // Tasks may hold the last reference on a worker thread.
                                [](CaptionProject* p) { p->deleteLater(); });
      QPointer<CaptionStore> self(this);
      project->onChange = [self](CaptionProject& changed) {
        if (self) self->changed(changed);
      };
      projects_.append(project);
      added = true;
      if (!candidate) candidate = project->id();
      open(project);
    } else if (!candidate) {
      for (const ProjectPtr& p : projects_)
        if (standardized(p->url()) == path) {
          candidate = p->id();
          break;
        }
    }
  }
  if (added) emit projectsChanged();
  if (candidate && (files.size() == 1 || !selectedID_ || !project(*selectedID_))) setSelectedID(candidate);
}

void CaptionStore::open(const ProjectPtr& project) {
  const QString cache = CaptionMediaLoader::cacheDirectory(project->id());
  const QString source = project->url();
  const QUuid id = project->id();
  preparing_.insert(
      id, Background::run(
              this,
              [source, cache](std::stop_token stop) {
                try {
                  CaptionMedia media = CaptionMediaLoader::load(source, cache, stop);
                  if (!stop.stop_requested()) return media;
                } catch (...) {
                  if (!stop.stop_requested()) throw;
                }
                // Closed while opening: what the load put in the cache goes with the document.
                QDir(cache).removeRecursively();
                throw Cancelled();
              },
              [this, project, id](Background::Outcome<CaptionMedia> outcome) {
                preparing_.remove(id);
                if (!outcome.ok()) {
                  if (!isCancellation(outcome.error())) project->setPhase(CaptionPhase::failed(describe(outcome.error())));
                  return;
                }
                const CaptionMedia media = outcome.get();
                project->setMedia(media);
                if (project->phase().kind != CaptionPhase::Kind::preparing) {
                  // Cancelled while opening: the media is there to transcribe later, nothing is queued.
                } else if (project->draft().transcribed) {
                  project->setPhase(CaptionPhase::ready());
                } else if (media.hasAudio) {
                  project->setPhase(CaptionPhase::queued());
                  scheduleTranscription();
                } else {
                  project->setPhase(CaptionPhase::failed(TranscriptionFailure::sentence(TranscriptionError::noAudio)));
                }
                Background::run(
                    this, [media](std::stop_token) { return CaptionMediaLoader::thumbnail(media); },
                    [project](Background::Outcome<QImage> poster) {
                      project->setThumbnail(poster.ok() ? poster.get() : QImage());
                    });
              },
              // In line for a slot in drop order, holding no thread while it waits.
              [](std::function<void()> job) {
                openLimiter().acquire([job = std::move(job)] {
                  Background::pool().start([job] {
                    job();
                    openLimiter().release();
                  });
                });
              }));
}

void CaptionStore::changed(CaptionProject& changedProject) {
  const ProjectPtr project = this->project(changedProject.id());
  if (!project) return;
  if (selectedID_ == project->id() && project->draft().style != presets_.lastStyle())
    presets_.setLastStyle(project->draft().style);
  cancelSave(project->id());
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(saveDelayMs);
  const QUuid id = project->id();
  connect(timer.get(), &QTimer::timeout, this, [this, project, id] {
    save(*project);
    cancelSave(id);
    // Drafts whose earlier save failed get another try with this one.
    for (const QUuid& other : unsaved_.keys())
      if (const ProjectPtr p = this->project(other); p && other != id && !saving_.count(other)) save(*p);
  });
  timer->start();
  saving_[id] = std::move(timer);
}

void CaptionStore::cancelSave(const QUuid& id) {
  if (auto it = saving_.find(id); it != saving_.end()) {
    it->second->stop();
    // Later: this may run inside the timer's own timeout.
    it->second.release()->deleteLater();
    saving_.erase(it);
  }
}

void CaptionStore::flush(CaptionProject& project) {
  cancelSave(project.id());
  save(project);
}

void CaptionStore::save(CaptionProject& project) {
  if (!project.draft().transcribed) return;
  try {
    DraftStore::save(project.draft(), project.key());
    unsaved_.remove(project.id());
  } catch (const TessikError& error) {
    unsaved_.insert(project.id(), StoredFile::failureNotice(QStringLiteral("your changes"), error,
                                                           QStringLiteral("Tessik tries again with your next change.")));
  }
  const QString next = unsaved_.isEmpty() ? QString() : unsaved_.value(project.id(), unsaved_.cbegin().value());
  if (next == saveError_) return;
  saveError_ = next;
  emit saveErrorChanged();
}

void CaptionStore::flushAll() {
  for (const ProjectPtr& p : projects_) flush(*p);
  presets_.flush();
}

void CaptionStore::select(const QUuid& id) {
  if (project(id)) setSelectedID(id);
}

void CaptionStore::remove(const QList<QUuid>& ids) {
  QSet<QUuid> closing;
  for (const QUuid& id : ids) {
    const ProjectPtr p = project(id);
    if (!p || closing.contains(id)) continue;
    closing.insert(id);
    if (auto task = preparing_.take(id); task.isValid()) task.cancel();
    if (auto task = detecting_.take(id); task.isValid()) task.cancel();
    if (working_ && working_->id == id) {
      working_->task.cancel();
      working_.reset();
    }
    flush(*p);
    // A failure stays in saveError() until the next save; the document is gone.
    unsaved_.remove(id);
    p->removeUndoActions();
    for (const CaptionExportJob& j : QList<CaptionExportJob>(exports_))
      if (j.projectID == id && (j.phase == JobPhase::queued || j.phase == JobPhase::running)) stopExport(j.id);
    const QString cache = CaptionMediaLoader::cacheDirectory(id);
    Background::pool().start([cache] { QDir(cache).removeRecursively(); });
  }
  if (closing.isEmpty()) return;

  if (selectedID_ && closing.contains(*selectedID_)) {
    const qsizetype at = [&] {
      for (qsizetype i = 0; i < projects_.size(); ++i)
        if (projects_[i]->id() == *selectedID_) return i;
      return qsizetype(-1);
    }();
    std::optional<QUuid> next;
    for (qsizetype i = at + 1; i < projects_.size() && !next; ++i)
      if (!closing.contains(projects_[i]->id())) next = projects_[i]->id();
    for (qsizetype i = at - 1; i >= 0 && !next; --i)
      if (!closing.contains(projects_[i]->id())) next = projects_[i]->id();
    setSelectedID(next);
  }
  QList<ProjectPtr> closed;
  projects_.removeIf([&](const ProjectPtr& p) {
    if (!closing.contains(p->id())) return false;
    closed.append(p);
    return true;
  });
  for (const ProjectPtr& p : closed) p->onChange = nullptr;
  emit projectsChanged();
  scheduleTranscription();
  scheduleExport();
}

QList<CaptionStore::ProjectPtr> CaptionStore::ready() const {
  QList<ProjectPtr> result;
  for (const ProjectPtr& p : projects_)
    if (p->phase().kind == CaptionPhase::Kind::ready && p->media()) result.append(p);
  return result;
}

int CaptionStore::waitingCount() const {
  int count = 0;
  for (const ProjectPtr& p : projects_)
    if (p->phase().kind == CaptionPhase::Kind::queued) ++count;
  return count;
}

std::optional<QUuid> CaptionStore::transcribingID() const {
  return working_ ? std::optional(working_->id) : std::nullopt;
}

bool CaptionStore::usable(WhisperModel model, const TranscriptionOptions& options) const {
  if (models_.state(model).kind != WhisperModels::State::Kind::installed) return false;
  return !isEnglishOnly(model) || (options.language == u"en" && !options.translate);
}

bool CaptionStore::isCurrentRun(const QUuid& id, quint64 run) const {
  return working_ && working_->id == id && working_->run == run;
}

void CaptionStore::scheduleTranscription() {
  if (working_) return;
  for (const ProjectPtr& p : projects_) {
    if (p->phase().kind != CaptionPhase::Kind::queued) continue;
    const TranscriptionOptions& options = p->draft().options;
    std::optional<WhisperModel> model;
    if (const auto it = wanted_.constFind(p->id()); it != wanted_.constEnd() && usable(*it, options)) model = *it;
    wanted_.remove(p->id());
    if (!model) model = models_.modelFor(options);
    if (model) {
      start(p, *model);
      return;
    }
    p->setPhase(CaptionPhase::needsModel());
  }
}

void CaptionStore::start(const ProjectPtr& project, WhisperModel model) {
  if (!project->media()) return;
  project->setPhase(CaptionPhase::extracting(0));

  const QUuid id = project->id();
  const quint64 run = ++runs_;
  const TranscriptionOptions options = project->draft().options;
  const QString modelFile = models_.installedPath(model);
  const QString cache = CaptionMediaLoader::cacheDirectory(id);
  const SilenceSettings silence = project->draft().silence;
  const CaptionMedia media = *project->media();
  const Transcriber transcriber = transcriber_;
  auto previous = lastRun_.value(id);
  auto gate = std::make_shared<RunGate>();
  lastRun_.insert(id, gate);

  QPointer<CaptionStore> self(this);
  // Progress and phase changes come from the worker; each hop re-checks that
  // this run still owns the slot and the phase it moves on from.
  // The application object outlives every store, so the hop itself is safe;
  // whether the store still exists is asked on the GUI thread.
  auto report = [self, id, run](CaptionPhase::Kind expected, CaptionPhase phase) {
    Background::post(QCoreApplication::instance(), [self, id, run, expected, phase] {
      if (!self || !self->isCurrentRun(id, run)) return;
      const ProjectPtr p = self->project(id);
      if (p && p->phase().kind == expected) p->setPhase(phase);
    });
  };

  auto work = [=](std::stop_token stop) -> TranscriptionOutcome {
    struct Finish {
      std::shared_ptr<RunGate> gate;
      ~Finish() { gate->finish(); }
    } finish{gate};
    // A cancelled run of the same document may still hold its helpers on the
    // same audio and transcript files.
    if (previous) previous->wait();
    if (stop.stop_requested()) throw Cancelled();

    if (!QDir().mkpath(cache)) throw TessikError(QStringLiteral("Tessik couldn't create a folder for this file."));
    const QString audio = QDir(cache).filePath(QStringLiteral("audio.wav"));
    WhisperRunner::extractAudio(
        media.source, audio, media.duration,
        [&](double p) { report(CaptionPhase::Kind::extracting, CaptionPhase::extracting(p)); }, stop);
    if (stop.stop_requested()) throw Cancelled();
    report(CaptionPhase::Kind::extracting, CaptionPhase::transcribing(0));

    std::stop_source detections;
    std::stop_callback forward(stop, [&] { detections.request_stop(); });
    auto detect = [&](const SilenceSettings& settings) {
      return std::async(std::launch::async, [audio, settings, duration = media.duration, token = detections.get_token()] {
        return SilenceDetector::detect(audio, settings, duration, token);
      });
    };
    auto timing = detect(wordTimingSilence);
    auto pauses = detect(silence);
    auto settle = [&] {
      detections.request_stop();
      for (auto* f : {&timing, &pauses})
        if (f->valid()) f->wait();
    };

    WhisperResult result;
    try {
      result = transcriber(
          audio, model, modelFile, options, media.duration, cache,
          [&](double p) { report(CaptionPhase::Kind::transcribing, CaptionPhase::transcribing(p)); }, stop);
      if (stop.stop_requested()) throw Cancelled();
      report(CaptionPhase::Kind::transcribing, CaptionPhase::finishing());
      result.words = WordTiming::refine(result.words, timing.get(), media.duration);
      TranscriptionOutcome outcome{std::move(result), pauses.get()};
      return outcome;
    } catch (...) {
      settle();
      throw;
    }
  };

  auto done = [this, project, id, run, model, silence](Background::Outcome<TranscriptionOutcome> outcome) {
    if (!isCurrentRun(id, run)) return;
    if (!outcome.ok()) {
      if (isCancellation(outcome.error())) return;
      failTranscription(*project, describe(outcome.error()));
      return;
    }
    working_.reset();
    const TranscriptionOutcome& result = outcome.get();
    CaptionDraft draft = project->draft();
    draft.words.clear();
    for (const WhisperWord& w : result.result.words) {
      CaptionWord word;
      word.text = w.text;
      word.start = w.start;
      word.end = w.end;
      if (w.glued) word.glued = true;
      draft.words.append(word);
    }
    draft.language = result.result.language;
    draft.model = model;
    draft.removed.clear();
    draft.transcribed = true;
    if (draft.silence == silence) {
      draft.silences = result.silences;
      draft.silencesFor = silence;
    }
    project->replace(draft, project->draft().transcribed, QStringLiteral("Transcribe"));
    project->setPhase(CaptionPhase::ready());
    if (!project->draft().silencesFor || *project->draft().silencesFor != project->draft().silence)
      detectPauses(project, 0);
    scheduleTranscription();
  };

  working_ = Working{id, run, Background::run(this, std::move(work), std::move(done))};
}

void CaptionStore::failTranscription(CaptionProject& project, const QString& message) {
  if (!working_ || working_->id != project.id()) return;
  working_.reset();
  project.setPhase(CaptionPhase::failed(message));
  scheduleTranscription();
}

void CaptionStore::transcribe(CaptionProject& project, const std::optional<TranscriptionOptions>& options,
                              const std::optional<WhisperModel>& model) {
  if (!project.media() || isTranscribing(project.phase())) return;
  if (options) {
    setOptions(*options);
    project.edit(QStringLiteral("Change Language"), std::nullopt, [&](CaptionDraft& d) { d.options = *options; });
  }
  if (model)
    wanted_.insert(project.id(), *model);
  else
    wanted_.remove(project.id());
  if (model) {
    models_.setPreferred(*model);
    const auto kind = models_.state(*model).kind;
    if (kind != WhisperModels::State::Kind::installed) {
      if (kind != WhisperModels::State::Kind::downloading && kind != WhisperModels::State::Kind::verifying)
        models_.download(*model);
      project.setPhase(CaptionPhase::needsModel());
      return;
    }
  }
  project.setPhase(CaptionPhase::queued());
  scheduleTranscription();
}

std::optional<WhisperModel> CaptionStore::waitingModel(const CaptionProject& project) const {
  if (project.phase().kind != CaptionPhase::Kind::needsModel) return std::nullopt;
  const auto it = wanted_.constFind(project.id());
  if (it == wanted_.constEnd()) return std::nullopt;
  const auto kind = models_.state(*it).kind;
  if (kind == WhisperModels::State::Kind::downloading || kind == WhisperModels::State::Kind::verifying) return *it;
  return std::nullopt;
}

void CaptionStore::cancelTranscription(CaptionProject& project) {
  if (working_ && working_->id == project.id()) {
    working_->task.cancel();
    working_.reset();
  }
  wanted_.remove(project.id());
  using Kind = CaptionPhase::Kind;
  switch (project.phase().kind) {
    case Kind::preparing:
    case Kind::queued:
    case Kind::needsModel:
    case Kind::extracting:
    case Kind::transcribing:
    case Kind::finishing:
      project.setPhase(project.draft().transcribed ? CaptionPhase::ready() : CaptionPhase::canceled());
      break;
    case Kind::ready:
    case Kind::failed:
    case Kind::canceled:
      break;
  }
  scheduleTranscription();
}

void CaptionStore::modelInstalled() {
  for (const ProjectPtr& p : projects_) {
    if (p->phase().kind != CaptionPhase::Kind::needsModel) continue;
    const auto it = wanted_.constFind(p->id());
    if (it != wanted_.constEnd() && models_.state(*it).kind != WhisperModels::State::Kind::installed) continue;
    p->setPhase(CaptionPhase::queued());
  }
  scheduleTranscription();
}

void CaptionStore::detectPauses(const ProjectPtr& project, double delay) {
  if (!project->media() || !project->media()->hasAudio) return;
  const QUuid id = project->id();
  if (const auto it = detecting_.constFind(id); it != detecting_.constEnd()) it->cancel();
  project->setDetectingPauses(true);
  const SilenceSettings settings = project->draft().silence;
  const QString extracted = QDir(CaptionMediaLoader::cacheDirectory(id)).filePath(QStringLiteral("audio.wav"));
  const QString audio = QFileInfo::exists(extracted) ? extracted : project->media()->source;
  const double duration = project->media()->duration;
  detecting_.insert(
      id, Background::run(
              this,
              [audio, settings, duration, delay](std::stop_token stop) {
                if (delay > 0) sleepFor(delay, stop);
                if (stop.stop_requested()) throw Cancelled();
                return SilenceDetector::detect(audio, settings, duration, stop);
              },
              [this, project, id, settings](Background::Outcome<QList<TimeRange>> outcome) {
                detecting_.remove(id);
                project->setDetectingPauses(false);
                if (!outcome.ok()) return;
                const SilenceSettings now = project->draft().silence;
                // Padding plays no part in detection; the other two must still hold.
                if (now.threshold != settings.threshold || now.minimum != settings.minimum) return;
                const QList<TimeRange> pauses = outcome.get();
                project->edit(QStringLiteral("Change Pause Settings"), QStringLiteral("silence"), [&](CaptionDraft& d) {
                  d.silences = pauses;
                  d.silencesFor = d.silence;
                });
              }));
}

void CaptionStore::setCutPauses(CaptionProject& project, bool on) {
  project.edit(on ? QStringLiteral("Cut Pauses") : QStringLiteral("Keep Pauses"), std::nullopt,
               [&](CaptionDraft& d) { d.cutPauses = on; });
  if (!on) return;
  const CaptionDraft& draft = project.draft();
  if (!draft.silencesFor || *draft.silencesFor != draft.silence)
    if (const ProjectPtr p = this->project(project.id())) detectPauses(p, 0);
}

void CaptionStore::updateSilence(CaptionProject& project, const std::function<void(SilenceSettings&)>& change) {
  const SilenceSettings before = project.draft().silence;
  project.edit(QStringLiteral("Change Pause Settings"), QStringLiteral("silence"),
               [&](CaptionDraft& d) { change(d.silence); });
  const SilenceSettings& after = project.draft().silence;
  if (after.threshold != before.threshold || after.minimum != before.minimum)
    if (const ProjectPtr p = this->project(project.id())) detectPauses(p, sliderDelay);
}

void CaptionStore::applyStyleToAll(const CaptionProject& source) {
  const CaptionStyle style = source.draft().style;
  const std::optional<QString> preset = source.draft().preset;
  // A copy: the change handlers run while the list is walked.
  const QList<ProjectPtr> documents = projects_;
  for (const ProjectPtr& p : documents) {
    if (p->id() == source.id() || p->draft().style == style) continue;
    // edit() registers one unmerged "Apply Style" step, clears coalescing,
    // raises the revision and runs the change handler.
    p->edit(QStringLiteral("Apply Style"), std::nullopt, [&](CaptionDraft& d) {
      d.style = style;
      d.preset = preset;
    });
  }
}

const CaptionExportJob* CaptionStore::job(const QUuid& id) const {
  for (const CaptionExportJob& j : exports_)
    if (j.id == id) return &j;
  return nullptr;
}

CaptionExportJob* CaptionStore::findJob(const QUuid& id) {
  for (CaptionExportJob& j : exports_)
    if (j.id == id) return &j;
  return nullptr;
}

int CaptionStore::exportingCount() const {
  return int(std::count_if(exports_.begin(), exports_.end(),
                           [](const CaptionExportJob& j) { return j.phase == JobPhase::running; }));
}

int CaptionStore::exportQueuedCount() const {
  return int(std::count_if(exports_.begin(), exports_.end(),
                           [](const CaptionExportJob& j) { return j.phase == JobPhase::queued; }));
}

void CaptionStore::exportProjects(const QList<CaptionExportKind>& kinds, const QList<ProjectPtr>& projects,
                                  const std::optional<QString>& directory) {
  QList<CaptionExportJob> jobs;
  for (const ProjectPtr& p : projects) {
    if (!p || p->phase().kind != CaptionPhase::Kind::ready || !p->media()) continue;
    const CaptionDraft& draft = p->draft();
    const QFileInfo file(p->url());
    for (const CaptionExportKind& kind : kinds) {
      if (!kind.subtitleFormat() && !p->media()->hasVideo) continue;
      CaptionExportPlan plan;
      plan.kind = kind;
      plan.media = *p->media();
      plan.map = p->derived().map;
      plan.words = draft.words;
      plan.style = draft.style;
      plan.directory = directory ? *directory : settings_.outputDirectory(p->url());
      plan.stem = draft.name ? *draft.name : file.completeBaseName();
      plan.frame = draft.frame.value_or(VideoFrame{});
      plan.named = draft.name.has_value();
      CaptionExportJob job;
      job.id = QUuid::createUuid();
      job.projectID = p->id();
      job.filename = draft.name ? *draft.name : file.fileName();
      if (!p->thumbnail().isNull()) job.thumbnail = p->thumbnail();
      job.plan = std::move(plan);
      jobs.append(std::move(job));
    }
  }
  if (!jobs.isEmpty()) {
    exports_ = jobs + exports_;
    for (const CaptionExportJob& j : jobs) exportOrder_.append(j.id);
    emit exportsChanged();
  }
  scheduleExport();
}

void CaptionStore::scheduleExport() {
  QSet<QUuid> queued;
  for (const CaptionExportJob& j : exports_)
    if (j.phase == JobPhase::queued) queued.insert(j.id);
  exportOrder_.removeIf([&](const QUuid& id) { return !queued.contains(id); });

  auto isRender = [](const CaptionExportJob& j) { return !j.plan.kind.subtitleFormat(); };
  // Started one by one: each start changes the list walked here.
  for (const QUuid& id : QList<QUuid>(exportOrder_))
    if (const CaptionExportJob* j = job(id); j && !isRender(*j)) startExport(id);
  for (const CaptionExportJob& j : exports_)
    if (j.phase == JobPhase::running && isRender(j)) return;
  for (const QUuid& id : QList<QUuid>(exportOrder_))
    if (const CaptionExportJob* j = job(id); j && j->phase == JobPhase::queued && isRender(*j)) {
      startExport(id);
      return;
    }
}

void CaptionStore::startExport(const QUuid& id) {
  CaptionExportJob* j = findJob(id);
  if (!j) return;
  j->run += 1;
  j->pass = 0;
  j->phase = JobPhase::running;
  j->progress = 0;
  j->error.reset();
  const int run = j->run;
  const CaptionExportPlan plan = j->plan;
  emit exportsChanged();

  QPointer<CaptionStore> self(this);
  // The outcome is posted even for a stopped run: a file it placed must be deleted.
  auto deliver = [self, id, run](std::optional<QString> file, std::exception_ptr error) {
    Background::post(QCoreApplication::instance(), [self, id, run, file, error] {
      if (self)
        self->finishExport(id, run, file, error);
      else if (file)
        QFile::remove(*file);
    });
  };
  auto work = [exporter = exporter_, plan, self, id, run, deliver](std::stop_token stop) {
    auto progress = [self, id, run](double value) {
      Background::post(QCoreApplication::instance(), [self, id, run, value] {
        if (self) self->exportProgressed(id, run, value);
      });
    };
    try {
      deliver(exporter(plan, progress, stop), nullptr);
    } catch (...) {
      deliver(std::nullopt, std::current_exception());
    }
  };
  exporting_.insert(id, Background::run(this, std::move(work), [](Background::Outcome<std::monostate>) {}));
}

void CaptionStore::exportProgressed(const QUuid& id, int run, double value) {
  CaptionExportJob* j = findJob(id);
  if (!j || j->run != run || j->phase != JobPhase::running) return;
  // A value whose whole part cannot be taken is dropped.
  if (!std::isfinite(value) || value < 0 || value >= double(std::numeric_limits<int>::max())) return;
  const int pass = int(value);
  const double fraction = value - double(pass);
  if (j->pass < pass) {
    j->pass = pass;
    j->progress = fraction;
  } else if (j->pass == pass) {
    const double next = std::max(j->progress.value_or(0), fraction);
    if (next == j->progress) return;
    j->progress = next;
  } else {
    return;
  }
  emit exportsChanged();
}

void CaptionStore::finishExport(const QUuid& id, int run, const std::optional<QString>& file,
                                std::exception_ptr error) {
  CaptionExportJob* j = findJob(id);
  if (!j || j->run != run || j->phase != JobPhase::running) {
    if (file) QFile::remove(*file);
    return;
  }
  exporting_.remove(id);
  if (error && isCancellation(error)) {
    j->phase = JobPhase::canceled;
    j->progress.reset();
    j->error.reset();
  } else if (error) {
    j->phase = JobPhase::error;
    j->progress.reset();
    j->error = describe(error);
  } else {
    j->phase = JobPhase::done;
    j->progress = 1;
    j->outputURL = file;
    const QFileInfo placed(*file);
    j->outputSize = placed.exists() ? std::optional<std::int64_t>(placed.size()) : std::nullopt;
  }
  const CaptionExportJob finished = *j;
  emit exportsChanged();
  onFinish(finished);
  scheduleExport();
}

void CaptionStore::stopExport(const QUuid& id) {
  CaptionExportJob* j = findJob(id);
  if (!j || (j->phase != JobPhase::queued && j->phase != JobPhase::running)) return;
  if (auto task = exporting_.take(id); task.isValid()) task.cancel();
  j->phase = JobPhase::canceled;
  j->progress.reset();
  emit exportsChanged();
}

void CaptionStore::cancel(const QUuid& id) {
  if (const ProjectPtr p = project(id)) {
    cancelTranscription(*p);
    return;
  }
  stopExport(id);
  scheduleExport();
}

void CaptionStore::retryExport(const QUuid& id) {
  CaptionExportJob* j = findJob(id);
  if (!j || j->phase == JobPhase::queued || j->phase == JobPhase::running) return;
  j->phase = JobPhase::queued;
  j->progress.reset();
  j->error.reset();
  j->outputURL.reset();
  j->outputSize.reset();
  exportOrder_.append(id);
  emit exportsChanged();
  scheduleExport();
}
