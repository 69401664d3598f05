/*
 * Turns a recording into a loudness-normalised voice track through four steps that hand files to
 * each other in one folder. voice() decodes the first sound track, has VoiceIsolation::run clean
 * it, lets measure() write a filter graph from the loudness found, and renders the result through
 * that graph. Each step reads what an earlier one wrote, so their order is fixed. The ffmpeg
 * passes started here go through runPass, which turns any unfinished pass into an exception, so a
 * later step never starts from a half-written file.
 */
#include "Features/Audio/CleanAudio.h"

#include "Core/ProcessRunner.h"
#include "Core/StoredFile.h"
#include "Core/ToolPaths.h"
#include "Features/Audio/VoiceIsolation.h"
#include "Features/Audio/VoiceIsolationError.h"
#include "Features/Files/MediaError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace CleanAudio {
namespace {

const QString target = QStringLiteral("loudnorm=I=-14:TP=-1.5:LRA=11");

// Runs one ffmpeg pass that reports its progress, stopped once it goes quiet.
ProcessRunner::Captured runPass(const QString& ffmpeg, const QStringList& arguments, const std::stop_token& stop) {
  const auto result = ProcessRunner::capture(
      ffmpeg, QStringList{"-hide_banner", "-nostdin", "-nostats", "-y", "-progress", "pipe:1"} + arguments, {}, stop,
      {}, ProcessRunner::progressQuietLimit());
  // Checked first: a pass ended by a stop request can also look like a failed one, and the caller
  // must see Cancelled to clean up.
  if (stop.stop_requested()) throw Cancelled();
  if (result.launchError) throw *result.launchError;
  if (result.timedOut) throw VoiceIsolationError(VoiceIsolationErrorCase::stalled);
  // A pass that did not finish must never pass for a finished one.
  if (result.status != 0) throw VoiceIsolationError(VoiceIsolationErrorCase::failed);
  return result;
}

}

QString loudnessChain(const QString& errors) {
  const QString fallback = QStringLiteral("aresample=48000");
  // Takes the last '{' and the last '}', so log lines around the block don't matter. This works
  // only because the measurement is a flat object; with a nested one the cut would begin at the
  // inner brace.
  const qsizetype open = errors.lastIndexOf(QLatin1Char('{'));
  const qsizetype close = errors.lastIndexOf(QLatin1Char('}'));
  if (open < 0 || close < 0 || open > close) return fallback;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(errors.sliced(open, close - open + 1).toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) return fallback;
  const QJsonObject values = document.object();
  for (auto it = values.begin(); it != values.end(); ++it)
    if (!it.value().isString()) return fallback;
  // Each measurement as a number within the range loudnorm takes for it; the
  // text itself never goes into the filter graph, where a ':' or ',' would
  // start another option or filter.
  const struct {
    const char* key;
    double low, high;
  } fields[] = {{"input_i", -99, 0}, {"input_tp", -99, 99}, {"input_lra", 0, 99}, {"input_thresh", -99, 0},
                {"target_offset", -99, 99}};
  QStringList numbers;
  for (const auto& field : fields) {
    bool ok = false;
    // A missing key gives an empty text, which is no number and ends in the fallback. NaN would
    // pass both range comparisons, hence the separate isfinite test.
    const double value = values.value(QLatin1String(field.key)).toString().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < field.low || value > field.high) return fallback;
    // Fixed notation with two decimals: "-23.5" becomes "-23.50", never an exponent. The silence
    // test below reads this rounded text, so -39.996 counts as -40.00 and gets the fallback.
    numbers.append(QString::number(value, 'f', 2));
  }
  // Silence and near-silence measure at -40 LUFS or below: never amplified.
  if (numbers[0].toDouble() <= -40) return fallback;
  // The numbers fill %1 to %5 in the order of the fields table, so reordering that table would
  // swap measurements. The resample at the end brings the sound to 48 kHz, whatever rate loudnorm
  // puts out.
  return target + QStringLiteral(":measured_I=%1:measured_TP=%2:measured_LRA=%3:measured_thresh=%4:offset=%5:linear=true,")
                      .arg(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]) +
         fallback;
}

void measure(const QString& isolated, const QString& ffmpeg, const QString& file, std::stop_token stop) {
  // A measurement that did not finish must never pass for silence.
  const auto result = runPass(ffmpeg,
                              {"-i", ProcessRunner::fileArgument(isolated), "-af",
                               "aformat=channel_layouts=stereo," + target + ":print_format=json", "-f", "null", "-"},
                              stop);
  // The same stereo conversion as in the measuring pass comes first, so the measured values fit
  // the sound that the render feeds to loudnorm.
  const QByteArray text = (QStringLiteral("aformat=channel_layouts=stereo,") + loudnessChain(result.errors)).toUtf8();
  try {
    StoredFile::write(file, text);
  } catch (const TessikError& error) {
    throw TessikError(QStringLiteral("Tessik couldn't write a file it needs (%1).").arg(error.message()));
  }
}

QString voice(const QString& source, const QString& folder, const std::function<void(double)>& onProgress,
              std::stop_token stop) {
  const auto ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) throw MediaError::toolMissing();
  const QDir dir(folder);
  const QString voiceFile = dir.filePath(QStringLiteral("voice.wav"));
  const QString isolated = dir.filePath(QStringLiteral("isolated.wav"));
  const QString loudness = dir.filePath(QStringLiteral("loudness.txt"));
  const QString clean = dir.filePath(QStringLiteral("clean.wav"));
  const auto report = [&](double f) {
    if (onProgress) onProgress(f);
  };
  try {
    // Mono and stereo stay as they are and other layouts are mixed to one of them. The WAV must be
    // complete before the next step, which takes its length from the header.
    runPass(*ffmpeg,
            {"-i", ProcessRunner::fileArgument(source), "-map", "0:a:0", "-vn", "-sn", "-dn", "-af",
             "aformat=channel_layouts=mono|stereo", "-ar", "48000", "-c:a", "pcm_f32le",
             ProcessRunner::fileArgument(voiceFile)},
            stop);
    report(0.1);
    // Isolation fills the span from 0.1 to 0.85: halfway through, 0.1 + 0.75 * 0.5 reports 0.475.
    // Measuring and rendering report nothing until the final 1.
    VoiceIsolation::run(voiceFile, isolated, 1, [&](double f) { report(0.1 + 0.75 * f); }, stop);
    measure(isolated, *ffmpeg, loudness, stop);
    if (stop.stop_requested()) throw Cancelled();
    // ffmpeg 5.1 has no -/af; the filter graph file goes in through -filter_script:a.
    runPass(*ffmpeg,
            {"-i", ProcessRunner::fileArgument(isolated), "-filter_script:a", ProcessRunner::fileArgument(loudness),
             "-c:a", "pcm_s24le", ProcessRunner::fileArgument(clean)},
            stop);
  } catch (const Cancelled&) {
    // QFile::remove only returns false for a file that doesn't exist yet, so one list serves
    // whichever step was cut short.
    for (const QString& file : {voiceFile, isolated, loudness, clean}) QFile::remove(file);
    throw;
  }
  report(1.0);
  return clean;
}

}
