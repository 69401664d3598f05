/*
 * Makes small media files by running ffmpeg over synthetic sources, and describes files through
 * ffprobe. The makers build an argument list and pass it to made, which creates the folder,
 * appends the output path and runs ffmpeg. When ffmpeg reports an error, made fails the current
 * test and returns an empty path, so callers can stop there.
 */
#include "Support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace MediaFixtures {

bool ffmpeg(const QStringList& arguments, QString* errorText) {
  QProcess process;
  // -nostdin keeps ffmpeg from waiting for input, and -y lets it replace a file of the same name.
  process.start(QStringLiteral(TESSIK_REAL_FFMPEG),
                QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments);
  process.waitForFinished(120000);
  const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  if (errorText) *errorText = QString::fromUtf8(process.readAllStandardError());
  return ok;
}

namespace {

QString made(const QString& path, const QStringList& arguments) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString error;
  if (!ffmpeg(arguments + QStringList{path}, &error)) {
    ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << error.toStdString();
    return {};
  }
  return path;
}

// Fixed notation never yields an exponent, which keeps small values readable inside filter text:
// 0.5 becomes "0.500".
QString number(double v) { return QString::number(v, 'f', 3); }

// A 440 Hz tone sounding only inside the bursts.
QString burstTone(const QList<std::pair<double, double>>& list) {
  // Commas inside a filter argument are escaped: unescaped they would end the filter.
  QStringList on;
  for (const auto& [start, end] : list) on << QStringLiteral("between(t\\,%1\\,%2)").arg(number(start), number(end));
  const QString gate = on.isEmpty() ? QStringLiteral("0") : on.join(QLatin1Char('+'));
  // between() is 1 inside its burst and 0 outside, so the sum is above 0 whenever a burst is on.
  // Comparing with gt() keeps the volume the same where bursts overlap; using the sum as a factor
  // would double it.
  return QStringLiteral("0.5*sin(2*PI*440*t)*gt(%1\\,0)").arg(gate);
}

}

QString video(const QString& folder, const QString& name, const Video& o) {
  const QString path = QDir(folder).filePath(name + QLatin1Char('.') + o.container);
  QStringList args{"-f", "lavfi", "-i",
                   QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                       .arg(o.width).arg(o.height).arg(o.fps).arg(number(o.seconds))};
  if (o.sound && !o.bursts.isEmpty())
    args += {"-f", "lavfi", "-i", QStringLiteral("aevalsrc=%1:s=48000:d=%2").arg(burstTone(o.bursts), number(o.seconds))};
  else if (o.sound)
    args += {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(number(o.seconds))};
  args += {"-c:v", o.videoCodec, "-pix_fmt", "yuv420p"};
  // The preset is an option of x264, so other codecs do not get it.
  if (o.videoCodec == QLatin1String("libx264")) args += {"-preset", "ultrafast"};
  // WebM does not accept AAC, hence Opus there.
  if (o.sound) args += {"-c:a", o.container == QLatin1String("webm") ? "libopus" : "aac", "-shortest"};
  if (o.rotation == 0) return made(path, args);
  // The rotation tag only becomes a display matrix when the stream is copied.
  const QString plain = made(QDir(folder).filePath(name + QStringLiteral(".unrotated.") + o.container), args);
  if (plain.isEmpty()) return {};
  // Second pass: copies the finished streams and only adds the tag, so nothing is encoded twice.
  // The intermediate file is removed whether or not this works.
  const QString rotated =
      made(path, {"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(o.rotation)});
  QFile::remove(plain);
  return rotated;
}

QString sound(const QString& folder, const QString& name, double seconds, bool silent, const QString& extension) {
  const QString path = QDir(folder).filePath(name + QLatin1Char('.') + extension);
  const QString source = silent ? QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=44100")
                                : QStringLiteral("sine=frequency=440:sample_rate=44100");
  // These sources have no end of their own; -t is what stops ffmpeg.
  return made(path, {"-f", "lavfi", "-i", source, "-t", number(seconds)});
}

QString bursts(const QString& folder, const QString& name, double total, const QList<std::pair<double, double>>& list) {
  const QString path = QDir(folder).filePath(name + QStringLiteral(".wav"));
  // d= ends the file at total, so a burst reaching past it is cut off.
  return made(path, {"-f", "lavfi", "-i", QStringLiteral("aevalsrc=%1:s=16000:d=%2").arg(burstTone(list), number(total)),
                     "-c:a", "pcm_s16le"});
}

QString noStreams(const QString& folder, const QString& name) {
  // The one-cue subtitle file is the input for the container and stays beside it.
  const QString srt = QDir(folder).filePath(name + QStringLiteral(".srt"));
  QFile f(srt);
  if (f.open(QIODevice::WriteOnly)) f.write("1\n00:00:00,000 --> 00:00:01,000\nhello\n\n");
  f.close();
  const QString path = QDir(folder).filePath(name + QStringLiteral(".mkv"));
  return made(path, {"-i", srt, "-c:s", "srt"});
}

QByteArray probe(const QString& file) {
  QProcess process;
  process.start(QStringLiteral(TESSIK_REAL_FFPROBE),
                {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", file});
  process.waitForFinished(60000);
  // Only standard output is read, so messages on standard error cannot mix with the JSON.
  return process.readAllStandardOutput();
}

}
