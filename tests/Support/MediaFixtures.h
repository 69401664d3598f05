#pragma once

#include <QString>
#include <QStringList>

// Tiny media files made at test time with the real ffmpeg and its lavfi sources.
namespace MediaFixtures {

struct Video {
  double seconds = 2.0;
  int width = 320;
  int height = 180;
  int fps = 30;
  bool sound = true;
  int rotation = 0;              // display rotation in degrees written to the container
  QString container = "mp4";     // extension, also picks the muxer
  QString videoCodec = "libx264";
  // Speech-like sound in place of a steady tone: (start, end) bursts in seconds.
  QList<std::pair<double, double>> bursts;
};

// Each returns the written file's path, or fails the current test and returns an empty string.
QString video(const QString& folder, const QString& name, const Video& options = {});
// A 440 Hz sine (or silence with silent = true) of the given length.
QString sound(const QString& folder, const QString& name, double seconds = 2.0, bool silent = false,
              const QString& extension = "wav");
// Speech-like sound: tone bursts separated by silent gaps, for pause detection.
// bursts are (start, end) pairs in seconds within total.
QString bursts(const QString& folder, const QString& name, double total,
               const QList<std::pair<double, double>>& bursts);
// A container with neither picture nor sound (a single subtitle stream).
QString noStreams(const QString& folder, const QString& name);

// Runs the real ffmpeg with arguments; true on exit status 0.
bool ffmpeg(const QStringList& arguments, QString* errorText = nullptr);
// The real ffprobe's JSON (-show_streams -show_format) for a file.
QByteArray probe(const QString& file);

}
