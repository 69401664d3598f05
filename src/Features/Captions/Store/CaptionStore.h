#pragma once

#include "Core/Background.h"
#include "Core/TimeMap.h"
#include "Core/TranscriptionOptions.h"
#include "Core/WhisperModel.h"
#include "Core/WhisperRunner.h"
#include "Core/WhisperTranscript.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Export/CaptionExportKind.h"
#include "Features/Captions/Export/CaptionExportPlan.h"
#include "Features/Captions/Export/VideoExportOptions.h"
#include "Features/Captions/Store/CaptionExportJob.h"
#include "Features/Captions/Store/ExportChoice.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

class AppSettings;
class CaptionPresets;
class QTimer;
class WhisperModels;

// The captions workspace: the open documents in the order they were added,
// the selection, media opening (two at a time), the one-at-a-time
// transcription queue, debounced draft saving, pause detection and the
// export jobs. Every task
// it starts re-checks the document when its result arrives on the GUI thread,
// so late progress and results of cancelled work are dropped. GUI thread only.
class CaptionStore : public QObject {
  Q_OBJECT

public:
  using ProjectPtr = std::shared_ptr<CaptionProject>;
  // The speech recogniser: audio, model, model file, options, media duration,
  // workspace folder, progress (callable from any thread) and stop. Runs on a
  // worker thread.
  using Transcriber =
      std::function<WhisperResult(const QString& audio, WhisperModel model, const QString& modelFile,
                                  const TranscriptionOptions& options, double duration, const QString& workspace,
                                  const WhisperRunner::Progress& onProgress, std::stop_token stop)>;

  using ExportProgress = std::function<void(double)>;
  // The export engine: performs one plan and returns the placed file's path.
  // Runs on a worker thread; progress is the pass plus the fraction within it.
  using Exporter = std::function<QString(const CaptionExportPlan& plan, const ExportProgress& onProgress,
                                         std::stop_token stop)>;

  static constexpr int saveDelayMs = 400;
  static constexpr double sliderDelay = 0.35;
  // The fixed detection used to line words up against pauses.
  static inline const SilenceSettings wordTimingSilence{-35, 0.18, 0};

  // Reads the persisted options; a missing or undecodable value gives its
  // default and is not written back. An empty transcriber runs whisper-cli.
  CaptionStore(AppSettings& settings, WhisperModels& models, CaptionPresets& presets, QSettings& defaults,
               Transcriber transcriber = {}, Exporter exporter = {}, QObject* parent = nullptr);
  ~CaptionStore() override;

  AppSettings& settings() const { return settings_; }
  WhisperModels& models() const { return models_; }
  CaptionPresets& presets() const { return presets_; }
  QSettings& defaults() const { return defaults_; }

  const QList<ProjectPtr>& projects() const { return projects_; }
  // The open document with this id, if any.
  ProjectPtr project(const QUuid& id) const;

  const std::optional<QUuid>& selectedID() const { return selectedID_; }
  void setSelectedID(const std::optional<QUuid>& id);
  ProjectPtr selected() const { return selectedID_ ? project(*selectedID_) : nullptr; }

  // Spoken language and translation for new documents ("captionLanguage", "captionTranslate").
  const TranscriptionOptions& options() const { return options_; }
  void setOptions(const TranscriptionOptions& options);
  // The export dialog's last video options ("captionVideoOptions").
  const VideoExportOptions& videoOptions() const { return videoOptions_; }
  void setVideoOptions(const VideoExportOptions& options);
  // The export dialog's last choice of outputs ("captionExportChoice").
  const ExportChoice& exportChoice() const { return exportChoice_; }
  void setExportChoice(const ExportChoice& choice);

  // Adds dropped or chosen video and audio files as documents in the given
  // order and opens them; duplicates, other kinds and missing files are
  // skipped. One file selects its document; several keep a valid selection.
  void addFiles(const QStringList& files);
  void select(const QUuid& id);
  // Closes documents: ends their work, writes their transcribed drafts and
  // deletes their cache folders.
  void remove(const QList<QUuid>& ids);
  // Writes every transcribed draft now (the application resigns or quits).
  void flushAll();
  // Why the last draft save failed and what to do, as the desk shows it; empty
  // while every draft is saved. A draft that could not be saved is written
  // again at the next change and at quit.
  const QString& saveError() const { return saveError_; }

  // Documents that can be exported: ready, with media.
  QList<ProjectPtr> ready() const;
  // Documents waiting in the transcription queue.
  int waitingCount() const;

  // Export jobs, newest request first.
  const QList<CaptionExportJob>& exports() const { return exports_; }
  const CaptionExportJob* job(const QUuid& id) const;
  // Makes one job per ready document (in the given order) and kind, frozen
  // from the document as it is now, and schedules them: subtitle files at
  // once, video and overlay renders one at a time in queue order. Without a
  // directory each document's folder comes from the save-folder settings.
  void exportProjects(const QList<CaptionExportKind>& kinds, const QList<ProjectPtr>& projects,
                      const std::optional<QString>& directory = std::nullopt);
  // Queues a finished, failed or cancelled job again, behind the queued renders.
  void retryExport(const QUuid& id);
  // The Cancel of an activity row: a document's transcription, else an export job.
  void cancel(const QUuid& id);
  int exportingCount() const;
  int exportQueuedCount() const;
  // Run once for every export run that ends as done, failed, or cancelled by
  // the engine; never for a job stopped by Cancel or by closing its document.
  std::function<void(const CaptionExportJob&)> onFinish = [](const CaptionExportJob&) {};

  // Transcribes a document again, optionally with new options and a chosen
  // model; ignored while it has no media or is being transcribed.
  void transcribe(CaptionProject& project, const std::optional<TranscriptionOptions>& options = std::nullopt,
                  const std::optional<WhisperModel>& model = std::nullopt);
  // The model a document waits for while it downloads.
  std::optional<WhisperModel> waitingModel(const CaptionProject& project) const;
  // Stops or dequeues a document's transcription.
  void cancelTranscription(CaptionProject& project);
  // A speech model finished installing.
  void modelInstalled();
  // The document whose transcription runs now.
  std::optional<QUuid> transcribingID() const;

  void setCutPauses(CaptionProject& project, bool on);
  void updateSilence(CaptionProject& project, const std::function<void(SilenceSettings&)>& change);
  // Gives every other open document the source's style and preset.
  void applyStyleToAll(const CaptionProject& source);

signals:
  void projectsChanged();
  void selectedIDChanged();
  void optionsChanged();
  void videoOptionsChanged();
  void exportChoiceChanged();
  void exportsChanged();
  void saveErrorChanged();

private:
  struct Working {
    QUuid id;
    quint64 run = 0;
    Background::Task task;
  };
  // Lets a new transcription of a document wait until a cancelled one has
  // let go of the document's audio and transcript files.
  class RunGate;

  void open(const ProjectPtr& project);
  void changed(CaptionProject& project);
  void flush(CaptionProject& project);
  void save(CaptionProject& project);
  void cancelSave(const QUuid& id);

  void scheduleTranscription();
  void start(const ProjectPtr& project, WhisperModel model);
  void failTranscription(CaptionProject& project, const QString& message);
  bool isCurrentRun(const QUuid& id, quint64 run) const;
  bool usable(WhisperModel model, const TranscriptionOptions& options) const;

  void detectPauses(const ProjectPtr& project, double delay);

  CaptionExportJob* findJob(const QUuid& id);
  void stopExport(const QUuid& id);
  void scheduleExport();
  void startExport(const QUuid& id);
  void exportProgressed(const QUuid& id, int run, double value);
  void finishExport(const QUuid& id, int run, const std::optional<QString>& file, std::exception_ptr error);

  AppSettings& settings_;
  WhisperModels& models_;
  CaptionPresets& presets_;
  QSettings& defaults_;
  Transcriber transcriber_;
  Exporter exporter_;

  QList<ProjectPtr> projects_;
  std::optional<QUuid> selectedID_;
  TranscriptionOptions options_;
  VideoExportOptions videoOptions_;
  ExportChoice exportChoice_;

  std::optional<Working> working_;
  quint64 runs_ = 0;
  QHash<QUuid, WhisperModel> wanted_;
  QHash<QUuid, Background::Task> preparing_;
  std::map<QUuid, std::unique_ptr<QTimer>> saving_;
  QHash<QUuid, QString> unsaved_;  // the failure of each draft not yet written
  QString saveError_;
  QHash<QUuid, Background::Task> detecting_;
  QHash<QUuid, std::shared_ptr<RunGate>> lastRun_;
  QList<CaptionExportJob> exports_;
  QHash<QUuid, Background::Task> exporting_;
  QList<QUuid> exportOrder_;
};
