#pragma once

#include "Core/ToolPaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The ffmpeg program runs and the test clip shared by the media benchmarks.
namespace BenchClips {

inline bool runFfmpeg(const QStringList& arguments) {
  QProcess process;
  process.start(ToolPaths::ffmpeg().value_or(QStringLiteral("ffmpeg")),
                QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments);
  return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// 1920 x 1080 at 30 fps, H.264 with a key frame every 2 s, and a 48 kHz AAC tone.
inline bool make1080p(const QString& path, double seconds) {
  return runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds),
                    "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac",
                    "-shortest", path});
}

}
