/*
 * Builds the command lines for ffmpeg and whisper-cli, runs each as a child process and turns its
 * output lines into progress fractions. Both runs follow one path: find the tool, start it, let
 * follow() read lines until none are left, then judge the process handle, reporting a stop request
 * ahead of a failure of the helper. Results travel through files: extractAudio() leaves a sound
 * file under its final name, and transcribe() passes the JSON that whisper-cli wrote to parse().
 * No state outlives a call.
 */
#include "Core/WhisperRunner.h"

#include "Core/CharacterSets.h"
#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"
#include "Core/TranscriptionError.h"

#include <QChar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <system_error>

namespace WhisperRunner {

namespace {

QStringView trimmedWhite(QStringView text) {
  qsizetype a = 0, b = text.size();
  while (a < b && CharacterSets::isWhitespace(text[a].unicode())) ++a;
  while (b > a && CharacterSets::isWhitespace(text[b - 1].unicode())) --b;
  return text.mid(a, b - a);
}

// A file beside destination with the same extension, for the sound being written.
QString temporaryBeside(const QString& destination) {
  // Staying in the destination's folder keeps the later rename on one file system. "a/talk.wav"
  // gives something like "a/.talk-1f0c9a2b7d3e.wav": the random digits keep two runs apart, and
  // the suffix must survive because ffmpeg picks the container from it.
  const QFileInfo info(destination);
  const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
  QString name = u'.' + info.completeBaseName() + u'-' + tag;
  if (!info.suffix().isEmpty()) name += u'.' + info.suffix();
  return info.dir().filePath(name);
}

// Reads a run's lines to their end; a stop request terminates the helper meanwhile.
template <class OnLine>
void follow(const ProcessRunner::Started& run, std::stop_token stop, OnLine onLine) {
  // A stop requested before this point runs the callback at once. The loop itself never looks at
  // the token: it ends when the lines do, so callers must check the token afterwards.
  std::stop_callback onStop(stop, [handle = run.handle] { handle->terminate(); });
  while (auto line = run.lines->next()) onLine(*line);
}

}

QStringList extractionArguments(const QString& source, const QString& destination) {
  // "-progress pipe:1" puts key=value lines on standard output, where extractAudio() looks for
  // them. "0:a:0" makes ffmpeg fail with a message when there is no audio stream, and "-nostdin"
  // keeps it from waiting for keys.
  return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-progress"),
          QStringLiteral("pipe:1"),       QStringLiteral("-nostats"), QStringLiteral("-y"),
          QStringLiteral("-i"),           ProcessRunner::fileArgument(source), QStringLiteral("-map"),
          QStringLiteral("0:a:0"),        QStringLiteral("-vn"),      QStringLiteral("-ac"),
          QStringLiteral("1"),            QStringLiteral("-ar"),      QStringLiteral("16000"),
          QStringLiteral("-c:a"),         QStringLiteral("pcm_s16le"), ProcessRunner::fileArgument(destination)};
}

void extractAudio(const QString& source, const QString& destination, std::optional<double> duration,
                  const Progress& onProgress, std::stop_token stop) {
  const std::optional<QString> ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) throw TranscriptionFailure(TranscriptionError::toolMissing);
  const QString partial = temporaryBeside(destination);
  const ProcessRunner::Started run = ProcessRunner::start(*ffmpeg, extractionArguments(source, partial), {}, std::nullopt,
                                                          ProcessRunner::progressQuietLimit());

  bool noAudio = false;
  QString lastError;
  // Without a positive duration there is no whole to divide by, so the run goes ahead without
  // progress calls.
  const bool reports = duration && *duration > 0;
  const QLatin1String outTime("out_time_us=");
  follow(run, stop, [&](const ProcessLine& line) {
    if (line.isError) {
      const QString lower = line.text.toLower();
      // The missing stream is recognised by ffmpeg's wording, compared in lower case. The flag
      // alone is enough to make the run count as failed, whatever the exit status.
      if (lower.contains(QLatin1String("matches no streams")) || lower.contains(QLatin1String("does not contain any stream")))
        noAudio = true;
      if (lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("invalid"))) lastError = line.text;
      return;
    }
    if (!line.text.startsWith(outTime)) return;
    bool ok = false;
    // With a duration of 120 s, "out_time_us=30000000" gives 30 / 120 = 0.25. A value that is no
    // number, such as "N/A", is skipped.
    const double microseconds = QStringView(line.text).mid(outTime.size()).toDouble(&ok);
    if (ok && reports && onProgress) onProgress(std::clamp(microseconds / 1'000'000.0 / *duration, 0.0, 1.0));
  });

  const ProcessHandle& handle = *run.handle;
  // The exit status is read last, once the process is known to have ended by itself. Sound that is
  // complete when a stop has been requested is still discarded.
  const bool succeeded = !stop.stop_requested() && !handle.failure() && !noAudio && !handle.isRunning() &&
                         !handle.endedBySignal() && handle.terminationStatus() == 0;
  if (succeeded) {
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(destination).toStdString(),
                            error);
    if (!error) return;
    QFile::remove(partial);
    throw TranscriptionFailure(TranscriptionError::failed,
                               QStringLiteral("Tessik couldn't save the sound of this file: %1.")
                                   .arg(QString::fromLocal8Bit(error.message())));
  }
  // Only failures get here, so the partial file goes before any throw. The stop comes first among
  // them because a terminated ffmpeg also looks like a failed one.
  QFile::remove(partial);
  if (stop.stop_requested()) throw Cancelled();
  if (auto failure = handle.failure()) throw *failure;
  if (noAudio) throw TranscriptionFailure(TranscriptionError::noAudio);
  throw TranscriptionFailure(TranscriptionError::failed,
                             lastError.isEmpty() ? QStringLiteral("Tessik couldn't read the sound in this file.")
                                                 : lastError);
}

// One processor gives 2 threads, six give 6 and twelve give 8.
int threadCount(int activeProcessors) { return std::clamp(activeProcessors, 2, 8); }

QStringList transcriptionArguments(WhisperModel model, const QString& modelFile, const QString& audio,
                                   const QString& outputBase, const TranscriptionOptions& options, int threads) {
  // An English-only model gets "en" whatever language the options name, and the wish to translate
  // is ignored for it.
  const bool englishOnly = isEnglishOnly(model);
  // "-of" takes a path without extension; whisper-cli adds the ".json" that transcribe() opens.
  // "-pp" prints the lines progressFromReport() reads. "-dtw" yields the "t_dtw" token times and
  // needs "-nfa", since whisper.cpp drops them when flash attention is on.
  QStringList arguments{QStringLiteral("-m"),  modelFile,
                        QStringLiteral("-f"),  audio,
                        QStringLiteral("-of"), outputBase,
                        QStringLiteral("-ojf"), QStringLiteral("-pp"),
                        QStringLiteral("-mc"), QStringLiteral("0"),
                        QStringLiteral("-l"),  englishOnly ? QStringLiteral("en") : options.language,
                        QStringLiteral("-t"),  QString::number(threads),
                        QStringLiteral("-dtw"), dtwPreset(model),
                        QStringLiteral("-nfa")};
  if (!englishOnly && options.translate) arguments << QStringLiteral("-tr");
  return arguments;
}

std::optional<double> progressFromReport(QStringView line) {
  const QLatin1String marker("progress =");
  const qsizetype at = line.indexOf(marker);
  if (at < 0) return std::nullopt;
  // From "progress =  40%" the digits "40" are taken and give 0.4. A sign or a missing number
  // leaves no digits, so the conversion fails and the result is none.
  const QStringView rest = trimmedWhite(line.mid(at + marker.size()));
  qsizetype digits = 0;
  while (digits < rest.size() && rest[digits].isNumber()) ++digits;
  bool ok = false;
  const double percent = rest.left(digits).toDouble(&ok);
  if (!ok || !std::isfinite(percent)) return std::nullopt;
  return std::min(percent / 100.0, 1.0);
}

std::optional<double> progressFromSegment(QStringView line, double duration) {
  // Written as a negation so that a NaN duration is turned away too.
  if (!(duration > 0) || !line.startsWith(u'[')) return std::nullopt;
  const qsizetype arrow = line.indexOf(QLatin1String("-->"));
  if (arrow < 0) return std::nullopt;
  // For "[00:00:01.000 --> 00:00:30.000]  text" this leaves "00:00:30.000", which is 0.25 of a 120
  // s recording.
  QStringView end = trimmedWhite(line.mid(arrow + 3));
  if (const qsizetype bracket = end.indexOf(u']'); bracket >= 0) end = end.left(bracket);
  QList<double> numbers;
  for (QStringView piece : end.split(u':', Qt::SkipEmptyParts)) {
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (ok) numbers.append(value);
  }
  // Pieces that are no numbers were dropped above, so a damaged time such as "00:xx:30" fails
  // here.
  if (numbers.size() != 3) return std::nullopt;
  const double fraction = (numbers[0] * 3600 + numbers[1] * 60 + numbers[2]) / duration;
  // A garbled line ("-15:00:02") must not move the bar backwards or off its scale.
  if (!std::isfinite(fraction)) return std::nullopt;
  return std::clamp(fraction, 0.0, 1.0);
}

WhisperResult transcribe(const QString& audio, WhisperModel model, const QString& modelFile,
                         const TranscriptionOptions& options, double duration, const QString& workspace,
                         const Progress& onProgress, std::stop_token stop) {
  const std::optional<QString> whisper = ToolPaths::whisper();
  if (!whisper) throw TranscriptionFailure(TranscriptionError::toolMissing);
  const QString outputBase = QDir(workspace).filePath(QStringLiteral("transcript"));
  const QString transcriptFile = outputBase + QStringLiteral(".json");
  // A run that writes nothing must not return the words of an earlier one.
  QFile::remove(transcriptFile);
  if (stop.stop_requested()) throw Cancelled();

  const ProcessRunner::Started run = ProcessRunner::start(
      *whisper, transcriptionArguments(model, modelFile, audio, outputBase, options,
                                       threadCount(QThread::idealThreadCount())));
  std::deque<QString> kept;
  double best = 0;
  follow(run, stop, [&](const ProcessLine& line) {
    std::optional<double> candidate;
    if (line.isError) {
      kept.push_back(line.text);
      if (kept.size() > 6) kept.pop_front();
      candidate = progressFromReport(line.text);
    } else {
      candidate = progressFromSegment(line.text, duration);
    }
    // Percent reports arrive on one stream and segments on the other, and they needn't agree.
    // After 0.40 a segment at 0.35 is ignored, so the caller sees only rising values.
    if (candidate && *candidate > best) {
      best = *candidate;
      if (onProgress) onProgress(best);
    }
  });

  const ProcessHandle& handle = *run.handle;
  if (stop.stop_requested()) throw Cancelled();
  if (auto failure = handle.failure()) throw *failure;
  const int status = handle.isRunning() ? -1 : handle.terminationStatus();
  if (handle.isRunning() || handle.endedBySignal() || status != 0) {
    QString detail;
    // The newest line that mentions an error explains the failure best; failing that, the last
    // line kept, then the exit code.
    for (auto it = kept.rbegin(); it != kept.rend() && detail.isEmpty(); ++it)
      if (it->toLower().contains(QLatin1String("error"))) detail = *it;
    if (detail.isEmpty() && !kept.empty()) detail = kept.back();
    if (detail.isEmpty()) detail = QStringLiteral("whisper-cli exited with code %1.").arg(status);
    throw TranscriptionFailure(TranscriptionError::failed, QStringLiteral("Transcription failed: ") + detail);
  }
  QFile file(transcriptFile);
  if (!file.open(QIODevice::ReadOnly)) throw TranscriptionFailure(TranscriptionError::unreadable);
  return parse(file.readAll());
}

}
