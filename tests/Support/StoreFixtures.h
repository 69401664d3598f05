#pragma once

#include "Core/AppSettings.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Support/HelperFolder.h"

#include <QSettings>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>

class Sandbox;

namespace StoreFixtures {

// A recogniser in place of whisper-cli for the store's queue: returns one
// word per entry of `words`, spread over the media, and records every call.
// While held it blocks (a transcription that is "transcribing") until released
// or stopped; with ignoresStop it goes on blocking after a stop, like a helper
// that is slow to end.
class Recogniser {
public:
  struct Call {
    WhisperModel model;
    QString modelFile;
    TranscriptionOptions options;
    QString audio;
  };

  static CaptionStore::Transcriber transcriber(const std::shared_ptr<Recogniser>& recogniser);

  void hold();
  void release();
  // Calls that have started, and how many are inside the recogniser now.
  QList<Call> calls() const;
  int running() const;

  QStringList words{QStringLiteral("Hello"), QStringLiteral("there.")};
  QString language = QStringLiteral("en");
  QStringList failures;  // thrown by the next calls, one each, as the recogniser's error
  bool ignoresStop = false;
  QList<double> progress{0.5};  // reported before returning
  // Appended to when a call returns or throws (for ordering against helpers).
  std::function<void()> onExit;

  WhisperResult run(const QString& audio, WhisperModel model, const QString& modelFile,
                    const TranscriptionOptions& options, double duration, const WhisperRunner::Progress& progress,
                    std::stop_token stop);

private:
  mutable std::mutex lock_;
  std::condition_variable_any changed_;
  bool held_ = false;
  int running_ = 0;
  QList<Call> calls_;
};

// An export engine in place of the real one, to drive the store's scheduling:
// every run waits until the test finishes, fails or stops it; a finished run
// writes a small file under the plan's name into the plan's folder.
class Exporter {
public:
  struct Run {
    QString label;  // the kind's short name
    QString stem;
    QString directory;
    CaptionStore::ExportProgress progress;  // callable from the test's thread
    enum class End { pending, succeed, fail, cancel } end = End::pending;
    QString failure;
  };

  static CaptionStore::Exporter exporter(const std::shared_ptr<Exporter>& engine);

  // Runs in the order they started.
  QList<std::shared_ptr<Run>> runs() const;
  QStringList started() const;  // "label stem" of every run
  void finish(int index, Run::End end, const QString& failure = {});
  bool ignoresStop = false;  // a stopped run still waits for its end

  QString perform(const CaptionExportPlan& plan, const CaptionStore::ExportProgress& progress, std::stop_token stop);

private:
  mutable std::mutex lock_;
  std::condition_variable_any changed_;
  QList<std::shared_ptr<Run>> runs_;
};

// Everything a caption store is made of, in a sandbox: its settings file, the
// save-folder settings, a model store with no model installed and a preset store.
struct Workspace {
  explicit Workspace(Sandbox& sandbox);

  // Puts a model file of the expected size in place and marks it installed.
  void install(WhisperModel model);
  std::unique_ptr<CaptionStore> store();
  // A store with the real whisper-cli run in place of the stand-in recogniser.
  std::unique_ptr<CaptionStore> storeWithWhisperCli();

  Sandbox& sandbox;
  QSettings defaults;
  AppSettings settings;
  WhisperModels models;
  CaptionPresets presets;
  // A store with the stand-in exporter.
  std::unique_ptr<CaptionStore> storeWithExporter();

  std::shared_ptr<Recogniser> recogniser = std::make_shared<Recogniser>();
  std::shared_ptr<Exporter> exporter = std::make_shared<Exporter>();
};

// The real ffmpeg and ffprobe behind wrapper scripts that log every run to
// runs.log ("ffmpeg <arguments>", "ffprobe <arguments>") and wait before the
// runs named by slow(): "extract" (sound extraction), "detect" (pause
// detection), "probe" (ffprobe), "proxy" (a playable proxy), each removed
// with slow(run, 0).
class LoggedHelpers {
public:
  LoggedHelpers();

  void slow(const QString& run, double seconds);
  // Makes the next pause detection ("detect") exit with a failure.
  void failOnce(const QString& run);
  // Adds a line of the test's own to the log (thread-safe enough for short lines).
  void note(const QString& line);
  QStringList runs() const;
  // Runs whose log line contains the text.
  int count(const QString& text) const;
  HelperFolder& folder() { return helpers_; }

private:
  HelperFolder helpers_{false, false};
};

}  // namespace StoreFixtures
