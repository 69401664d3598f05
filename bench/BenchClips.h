#pragma once

#include "Core/ToolPaths.h"

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

// The ffmpeg program runs and the test clips shared by the media benchmarks.
namespace BenchClips {

inline bool runFfmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(ToolPaths::ffmpeg().value_or(QStringLiteral("ffmpeg")),
                QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments);
  return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A moving test picture at 30 fps, H.264 with a key frame every 2 s, and a 48 kHz AAC tone.
inline bool makeClip(const QString& path, QSize size, double seconds) {
  return runFfmpeg({"-f", "lavfi", "-i",
                    QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3").arg(size.width()).arg(size.height()).arg(seconds),
                    "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-shortest", path});
}

inline bool make1080p(const QString& path, double seconds) { return makeClip(path, {1920, 1080}, seconds); }

}
