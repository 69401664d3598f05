// Reads a 1080p HLG clip through the composition's encoder path (decode, tone
// map to BT.709, hand over yuv420p) against the ffmpeg program running the same
// filters on the same clip (`ffmpeg -vf zscale,…,tonemap,… -f null`), and an
// SDR clip of the same size against ffmpeg decoding it. The last lines print
// reader fps / ffmpeg fps for both (goal: at least 0.9 for HDR).
#include "BenchClips.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Features/Captions/Media/MediaDecoder.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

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

std::map<std::string, double> fpsOf;

void readAll(benchmark::State& state, bool hdr) {
  const QString file = clip(hdr);
  if (file.isEmpty()) {
    state.SkipWithError("no clip");
    return;
  }
  MediaDecoder decoder(file, AVMEDIA_TYPE_VIDEO);
  CaptionMedia media;
  media.source = media.playable = file;
  media.duration = seconds;
  media.hasVideo = true;
  media.size = QSizeF(decoder.displaySize());
  media.frameRate = fps;
  const CaptionComposition composition = CaptionComposition::make(media, {{0.0, seconds}});
  double best = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    CompositionVideoReader reader(composition, {}, CompositionVideoReader::Output::yuv);
    CompositionFrame frame;
    int frames = 0;
    while (reader.next(frame)) ++frames;
    best = std::max(best, frames / (timer.nsecsElapsed() / 1e9));
  }
  state.counters["fps"] = best;
  fpsOf[hdr ? "reader hdr" : "reader sdr"] = best;
}

void ffmpeg(benchmark::State& state, bool hdr) {
  const QString file = clip(hdr);
  double best = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QStringList arguments{"-i", file};
    if (hdr) arguments << "-vf" << toneMap;
    arguments << "-f" << "null" << "-";
    if (!BenchClips::runFfmpeg(arguments)) state.SkipWithError("ffmpeg failed");
    best = std::max(best, seconds * fps / (timer.nsecsElapsed() / 1e9));
  }
  state.counters["fps"] = best;
  fpsOf[hdr ? "ffmpeg hdr" : "ffmpeg sdr"] = best;
}

BENCHMARK_CAPTURE(readAll, Hdr, true)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ffmpeg, Hdr, true)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAll, Sdr, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ffmpeg, Sdr, false)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  runBenchmarks(argc, argv);
  const auto ratio = [](const char* a, const char* b) { return fpsOf[b] > 0 ? fpsOf[a] / fpsOf[b] : 0.0; };
  std::printf("\nHDR 1080p tone map: reader %.1f fps, ffmpeg %.1f fps, ratio %.2f (goal at least 0.9)\n",
              fpsOf["reader hdr"], fpsOf["ffmpeg hdr"], ratio("reader hdr", "ffmpeg hdr"));
  std::printf("SDR 1080p: reader %.1f fps, ffmpeg decoding %.1f fps, ratio %.2f\n", fpsOf["reader sdr"],
              fpsOf["ffmpeg sdr"], ratio("reader sdr", "ffmpeg sdr"));
  return 0;
}
