// Reads a 1080p HLG clip through the composition's encoder path (decode, tone
// map to BT.709, hand over yuv420p) against the ffmpeg program running the same
// filters on the same clip (`ffmpeg -vf zscale,…,tonemap,… -f null`), and an
// SDR clip of the same size against ffmpeg decoding it, in alternating rounds.
// Equal work: ffmpeg's own timing of its transcode (-benchmark's rtime) leaves
// out its process start and the probing of the file, which the reader, in this
// process, does not pay either; both decode every frame of the clip. The last
// lines print reader fps / ffmpeg fps for both, as medians with their ranges
// (goal: at least 0.9 for HDR).
#include "BenchClips.h"
#include "Core/ToolPaths.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Features/Captions/Media/MediaDecoder.h"

#include "BenchRounds.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double seconds = 4;
constexpr int fps = 30;
const QString toneMap = QStringLiteral(
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p");

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

QString clip(bool hdr) {
  const QString path = folder().filePath(hdr ? "hlg.mp4" : "sdr.mp4");
  if (QFile::exists(path)) return path;
  const QString source = QStringLiteral("testsrc2=size=1920x1080:rate=%1:duration=%2").arg(fps).arg(seconds);
  const bool ok = hdr ? BenchClips::runFfmpeg({"-f", "lavfi", "-i",
                                               source + ",setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:range=tv,"
                                                        "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt2020,"
                                                        "zscale=t=arib-std-b67:m=bt2020nc:r=tv,format=yuv420p10le",
                                               "-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                               "-color_trc", "arib-std-b67", "-color_primaries", "bt2020", "-colorspace",
                                               "bt2020nc", path})
                  : BenchClips::runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx265", "-preset", "ultrafast",
                                           "-x265-params", "log-level=error", "-pix_fmt", "yuv420p", path});
  return ok ? path : QString();
}

// Frames per second of one read through the reader; 0 when it failed.
double readAll(bool hdr) {
  const QString file = clip(hdr);
  if (file.isEmpty()) return 0;
  MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
  CaptionMedia media;
  media.source = media.playable = file;
  media.duration = seconds;
  media.hasVideo = true;
  media.size = QSizeF(decoder.displaySize());
  media.frameRate = fps;
  const CaptionComposition composition = CaptionComposition::make(media, {{0.0, seconds}});
  QElapsedTimer timer;
  timer.start();
  CompositionVideoReader reader(composition, {}, CompositionVideoReader::Output::yuv);
  CompositionFrame frame;
  int frames = 0;
  while (reader.next(frame)) ++frames;
  return frames / (timer.nsecsElapsed() / 1e9);
}

// Frames per second of ffmpeg's transcode of the clip, as ffmpeg times it; 0 when it failed.
double ffmpeg(bool hdr) {
  const QString file = clip(hdr);
  if (file.isEmpty()) return 0;
  QStringList arguments{"-hide_banner", "-nostdin", "-nostats", "-benchmark", "-i", file};
  if (hdr) arguments << "-vf" << toneMap;
  arguments << "-f" << "null" << "-";
  QProcess process;
  process.start(ToolPaths::ffmpeg().value_or(QStringLiteral("ffmpeg")), arguments);
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return 0;
  const QString log = QString::fromUtf8(process.readAllStandardError());
  const QRegularExpressionMatch time = QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(log);
  const QRegularExpressionMatch frames = QRegularExpression(QStringLiteral("frame=\\s*([0-9]+)")).match(log);
  const double rtime = time.hasMatch() ? time.captured(1).toDouble() : 0;
  const double count = frames.hasMatch() ? frames.captured(1).toDouble() : seconds * fps;
  return rtime > 0 ? count / rtime : 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 7;
  BenchRounds reader[2], reference[2], ratio[2];
  for (int round = 0; round <= rounds; ++round)
    for (bool hdr : {true, false}) {
      // Turns change order each round; the first round warms the caches and is left out.
      double ours = 0, theirs = 0;
      if (round % 2) {
        theirs = ffmpeg(hdr);
        ours = readAll(hdr);
      } else {
        ours = readAll(hdr);
        theirs = ffmpeg(hdr);
      }
      if (ours <= 0 || theirs <= 0) {
        std::fprintf(stderr, "a %s read failed\n", hdr ? "HDR" : "SDR");
        return 1;
      }
      if (round == 0) continue;
      reader[hdr].add(ours);
      reference[hdr].add(theirs);
      ratio[hdr].add(ours / theirs);
    }
  for (bool hdr : {true, false}) {
    std::printf("%s 1080p, fps over %d rounds (median, range): reader ", hdr ? "HDR tone map" : "SDR", rounds);
    reader[hdr].print("%.1f");
    std::printf(", ffmpeg %s ", hdr ? "filtering" : "decoding");
    reference[hdr].print("%.1f");
    std::printf("\n");
  }
  std::printf("\nHDR 1080p tone map, reader / ffmpeg per round: ");
  ratio[true].print("%.2f");
  std::printf(" (goal at least 0.9)\nSDR 1080p, reader / ffmpeg decoding per round: ");
  ratio[false].print("%.2f");
  std::printf("\n");
  return 0;
}
