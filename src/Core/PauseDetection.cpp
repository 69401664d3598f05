/*
 * Runs ffmpeg's silencedetect filter over a sound file and turns the log it writes into time
 * ranges. detect() runs the command that detectionArguments() builds, splits the captured error
 * stream into lines and hands them to parse(), which pairs start marks with end marks. parse()
 * launches nothing and keeps no state between calls, so plain lines of text are enough to drive
 * it.
 */
#include "Core/PauseDetection.h"

#include "Core/ProcessRunner.h"
#include "Core/ToolPaths.h"
#include "Core/TranscriptionError.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace SilenceDetector {

namespace {

// The number formed by the leading characters of "0123456789.-e" after a marker.
std::optional<double> numberAfter(const QString& line, QLatin1String marker) {
  const qsizetype at = line.indexOf(marker);
  if (at < 0) return std::nullopt;
  QStringView rest = QStringView(line).mid(at + marker.size());
  while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t')) rest = rest.mid(1);
  qsizetype length = 0;
  while (length < rest.size() && QStringView(u"0123456789.-e").contains(rest[length])) ++length;
  bool ok = false;
  // The whole run has to be a number: "12.5 |" gives 12.5, while "1-2" or a lone "-" gives
  // nothing.
  const double value = rest.left(length).toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}

QString filterText(const SilenceSettings& settings) {
  // QString::asprintf formats in the C locale whatever the process's locale is.
  return QString::asprintf("silencedetect=noise=%.1fdB:d=%.3f", settings.threshold, settings.minimum);
}

QStringList detectionArguments(const QString& audio, const SilenceSettings& settings) {
  // The null muxer throws the decoded sound away, as the result is the filter's log on standard
  // error; -nostats keeps progress reports out of it.
  return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-nostats"),
          QStringLiteral("-i"),           ProcessRunner::fileArgument(audio), QStringLiteral("-map"),
          QStringLiteral("0:a:0"),        QStringLiteral("-vn"),      QStringLiteral("-sn"),
          QStringLiteral("-dn"),          QStringLiteral("-af"),      filterText(settings),
          QStringLiteral("-f"),           QStringLiteral("null"),     QStringLiteral("-")};
}

QList<TimeRange> parse(const QStringList& lines, double duration) {
  QList<TimeRange> pauses;
  bool isOpen = false;
  double openStart = 0;
  for (const QString& line : lines) {
    if (line.contains(QLatin1String("silence_start:"))) {
      if (auto start = numberAfter(line, QLatin1String("silence_start:"))) {
        isOpen = true;
        // A mark before the beginning is pulled to zero: -0.02 opens the pause at 0.
        openStart = std::max(*start, 0.0);
        continue;
      }
    }
    if (!line.contains(QLatin1String("silence_end:"))) continue;
    const std::optional<double> end = numberAfter(line, QLatin1String("silence_end:"));
    if (!end || !isOpen) continue;
    const double to = std::min(*end, duration);
    // With a duration of 10, marks 9.2 and 10.05 give 9.2 to 10, and a pause opening at 10 is
    // dropped.
    if (to > openStart) pauses.append({openStart, to});
    isOpen = false;
  }
  // A start without an end mark means the silence lasted until the sound ended.
  if (isOpen && duration > openStart) pauses.append({openStart, duration});
  return pauses;
}

QList<TimeRange> detect(const QString& audio, const SilenceSettings& settings, double duration,
                        std::stop_token stop) {
  const std::optional<QString> ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) throw TranscriptionFailure(TranscriptionError::toolMissing);
  // The silence detector reads sound far faster than it plays: a run still
  // going after a minute plus the sound's own length is hung on its file.
  const double seconds = std::isfinite(duration) ? std::clamp(duration, 0.0, 1e6) : 0.0;
  const ProcessRunner::Captured run = ProcessRunner::capture(
      *ffmpeg, detectionArguments(audio, settings), {}, stop, std::chrono::milliseconds(60000 + std::llround(seconds * 1000)));
  // Tested before the status: a cancel stops the helper too, and would otherwise be reported as a
  // failed check.
  if (stop.stop_requested()) throw Cancelled();
  if (run.launchError) throw *run.launchError;
  if (run.status != 0)
    throw TranscriptionFailure(TranscriptionError::failed, QStringLiteral("Tessik couldn't check this file for pauses."));
  static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
  return parse(run.errors.split(lineBreak, Qt::SkipEmptyParts), duration);
}

}
