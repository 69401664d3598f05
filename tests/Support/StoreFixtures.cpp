#include "Support/StoreFixtures.h"

#include "Core/Errors.h"
#include "Support/Sandbox.h"

#include <QDir>
#include <QFile>

#include <chrono>

namespace StoreFixtures {

CaptionStore::Transcriber Recogniser::transcriber(const std::shared_ptr<Recogniser>& recogniser) {
  // Held by the store's workers, which may outlive the test's own reference.
  return [recogniser](const QString& audio, WhisperModel model, const QString& modelFile,
                      const TranscriptionOptions& options, double duration, const QString&,
                      const WhisperRunner::Progress& progress, std::stop_token stop) {
    return recogniser->run(audio, model, modelFile, options, duration, progress, stop);
  };
}

void Recogniser::hold() {
  std::lock_guard held(lock_);
  held_ = true;
}

void Recogniser::release() {
  std::lock_guard held(lock_);
  held_ = false;
  changed_.notify_all();
}

QList<Recogniser::Call> Recogniser::calls() const {
  std::lock_guard held(lock_);
  return calls_;
}

int Recogniser::running() const {
  std::lock_guard held(lock_);
  return running_;
}

WhisperResult Recogniser::run(const QString& audio, WhisperModel model, const QString& modelFile,
                              const TranscriptionOptions& options, double duration,
                              const WhisperRunner::Progress& onProgress, std::stop_token stop) {
  {
    std::unique_lock held(lock_);
    // Recorded before the wait, so a test can see a held run in calls() and running(). The running
    // count drops as soon as the wait ends.
    calls_.append({model, modelFile, options, audio});
    ++running_;
    // With ignoresStop the run plays an engine that does not react to a stop until it is released;
    // otherwise the stop token ends the wait at once. Either way a requested stop then leads to
    // Cancelled.
    if (ignoresStop)
      changed_.wait(held, [&] { return !held_; });
    else
      changed_.wait(held, stop, [&] { return !held_; });
    --running_;
  }
  // Calls onExit on each way out below, the throws included. lock_ is free by then, so onExit may
  // call methods that take it.
  struct Exit {
    Recogniser* r;
    ~Exit() {
      if (r->onExit) r->onExit();
    }
  } exit{this};
  if (stop.stop_requested()) throw Cancelled();
  QString failure;
  {
    std::lock_guard held(lock_);
    // Each run uses up one entry: with a single failure queued, the first run fails and the next
    // succeeds.
    if (!failures.isEmpty()) failure = failures.takeFirst();
  }
  if (!failure.isEmpty()) throw TessikError(failure);
  for (double p : progress) onProgress(p);
  WhisperResult result;
  result.language = language;
  // Three words over 4 seconds give a step of 1, so they span 0.1 to 1, 1.1 to 2 and 2.1 to 3, and
  // the last second stays empty. The extra 1 also avoids dividing by zero when there are no words.
  const double step = duration / double(words.size() + 1);
  for (qsizetype i = 0; i < words.size(); ++i)
    result.words.append({words[i], step * double(i) + 0.1, step * double(i + 1), false});
  return result;
}

CaptionStore::Exporter Exporter::exporter(const std::shared_ptr<Exporter>& engine) {
  return [engine](const CaptionExportPlan& plan, const CaptionStore::ExportProgress& progress, std::stop_token stop) {
    return engine->perform(plan, progress, stop);
  };
}

QList<std::shared_ptr<Exporter::Run>> Exporter::runs() const {
  std::lock_guard held(lock_);
  return runs_;
}

QStringList Exporter::started() const {
  QStringList out;
  for (const auto& r : runs()) out << r->label + u' ' + r->stem;
  return out;
}

void Exporter::finish(int index, Run::End end, const QString& failure) {
  std::lock_guard held(lock_);
  // index follows the order in which exports began, and that run must already be in the list. All
  // waiters wake, but each checks only its own run.
  runs_[index]->end = end;
  runs_[index]->failure = failure;
  changed_.notify_all();
}

QString Exporter::perform(const CaptionExportPlan& plan, const CaptionStore::ExportProgress& progress,
                          std::stop_token stop) {
  auto run = std::make_shared<Run>(Run{plan.kind.label(), plan.stem, plan.directory, progress});
  std::unique_lock held(lock_);
  runs_.append(run);
  if (ignoresStop)
    changed_.wait(held, [&] { return run->end != Run::End::pending; });
  else
    changed_.wait(held, stop, [&] { return run->end != Run::End::pending; });
  // Still pending after the wait means the stop token ended it.
  if (run->end == Run::End::pending || run->end == Run::End::cancel) throw Cancelled();
  if (run->end == Run::End::fail) throw TessikError(run->failure);
  // lock_ is still held here, so finished exports write their files one at a time.
  QDir().mkpath(plan.directory);
  const QString file = QDir(plan.directory).filePath(plan.stem + u'.' + plan.kind.fileExtension());
  QFile out(file);
  if (out.open(QIODevice::WriteOnly)) out.write("exported");
  return file;
}

// The files lie under the same .config and .local/share folders that the sandbox's XDG variables
// name.
Workspace::Workspace(Sandbox& box)
    : sandbox(box),
      defaults(box.file(QStringLiteral(".config/Tessik/Tessik.conf")), QSettings::IniFormat),
      settings(defaults),
      models(box.file(QStringLiteral(".local/share/Tessik/Models/")), &defaults),
      presets(box.file(QStringLiteral(".local/share/Tessik/caption-presets.json"))) {
  QDir().mkpath(models.directory());
}

void Workspace::install(WhisperModel model) {
  // 8 is the length of "ggmlfake" written below; change the two together. The digest is not that
  // of the file.
  models.setExpected(model, {8, QStringLiteral("unused")});
  QFile file(models.installedPath(model));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("ggmlfake");
  file.close();
  models.refresh();
}

std::unique_ptr<CaptionStore> Workspace::store() {
  return std::make_unique<CaptionStore>(settings, models, presets, defaults, Recogniser::transcriber(recogniser));
}

std::unique_ptr<CaptionStore> Workspace::storeWithExporter() {
  return std::make_unique<CaptionStore>(settings, models, presets, defaults, Recogniser::transcriber(recogniser),
                                        Exporter::exporter(exporter));
}

// Without callbacks the store falls back on its own defaults for transcribing and exporting.
std::unique_ptr<CaptionStore> Workspace::storeWithWhisperCli() {
  return std::make_unique<CaptionStore>(settings, models, presets, defaults);
}

LoggedHelpers::LoggedHelpers() {
  // d is the folder the script lies in. slow NAME sleeps for the seconds held in slow-NAME there
  // and does nothing without that file, so a test can change delays between runs.
  const QByteArray prelude =
      "d=$(dirname \"$0\")\n"
      "slow() { [ -f \"$d/slow-$1\" ] && sleep \"$(cat \"$d/slow-$1\")\"; }\n";
  // exec puts the real ffmpeg in the shell's place, so signals reach it and its exit status is the
  // one the caller sees.
  helpers_.script(QStringLiteral("ffmpeg"),
                  prelude +
                      "printf '%s\\n' \"ffmpeg $*\" >> \"$d/runs.log\"\n"
                      "case \"$*\" in\n"
                      "  *silencedetect*) slow detect\n"
                      // mkdir is atomic: of the detections running together, one fails.
                      "    [ -f \"$d/fail-detect\" ] && mkdir \"$d/detect-failed\" 2>/dev/null && exit 1;;\n"
                      "  *\"-ar 16000\"*) slow extract;;\n"
                      "  *preview.*) slow proxy;;\n"
                      "esac\n"
                      "exec " TESSIK_REAL_FFMPEG " \"$@\"\n");
  // The loop leaves the last argument, the probed file, in f. No exec here, because the end line
  // has to follow the probe; s keeps its status, which printf would overwrite.
  helpers_.script(QStringLiteral("ffprobe"),
                  prelude +
                      "for a in \"$@\"; do f=\"$a\"; done\n"
                      "printf '%s\\n' \"ffprobe start $f\" >> \"$d/runs.log\"\n"
                      "slow probe\n"
                      TESSIK_REAL_FFPROBE " \"$@\"; s=$?\n"
                      "printf '%s\\n' \"ffprobe end $f\" >> \"$d/runs.log\"\n"
                      "exit $s\n");
  // whisper-cli must exist for the tool checks; the stand-in recogniser never runs it.
  helpers_.script(QStringLiteral("whisper-cli"), "exit 1\n");
}

void LoggedHelpers::slow(const QString& run, double seconds) {
  QFile file(QDir(helpers_.path()).filePath(QStringLiteral("slow-") + run));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::number(seconds));
}

void LoggedHelpers::failOnce(const QString& run) {
  // The folder left by the last failure marks it as used up; removing it lets one more run fail.
  QDir(helpers_.path()).rmdir(run + QStringLiteral("-failed"));
  QFile file(QDir(helpers_.path()).filePath(QStringLiteral("fail-") + run));
  file.open(QIODevice::WriteOnly);
}

void LoggedHelpers::note(const QString& line) {
  QFile file(QDir(helpers_.path()).filePath(QStringLiteral("runs.log")));
  // Appends to the log the scripts write, so a note shows where it fell between runs.
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

QStringList LoggedHelpers::runs() const {
  QFile file(QDir(helpers_.path()).filePath(QStringLiteral("runs.log")));
  // No log exists until something has run or been noted.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Counts lines, not runs: one probe logs a start and an end, so "ffprobe" matches two lines and
// "ffprobe start" one.
int LoggedHelpers::count(const QString& text) const {
  int n = 0;
  for (const QString& line : runs())
    if (line.contains(text)) ++n;
  return n;
}

}  // namespace StoreFixtures
