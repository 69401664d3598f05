// The export passes on one 1080p 30 fps clip, against the ffmpeg program in
// the same run with the same encoder, preset, key-frame interval and bitrate:
// a plain transcode, and ffmpeg burning a caption with its ASS filter. The
// burned-in pass has the renderer's captions on screen throughout.
#include "BenchClips.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Export/RenderedCaptions.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr double clipSeconds = 10.0;
constexpr int clipFrames = 300;
constexpr std::int64_t bitrate = 0.09 * 30 * 1920 * 1080;

QTemporaryDir* dir;
QString clip, assFile;
double burnFps = 0, transcodeFps = 0, assFps = 0, overlayFps = 0;

// Words back to back for the whole clip, drawn by the caption renderer in the default style.
FrameCaptions caption() {
  QList<CaptionWord> words;
  const QStringList texts{"Captions", "on", "every", "single", "frame", "of", "this", "clip"};
  for (int i = 0; i * 0.3 < clipSeconds; ++i) {
    CaptionWord w;
    w.text = texts[i % texts.size()];
    w.start = i * 0.3;
    w.end = w.start + 0.3;
    words.append(w);
  }
  const CaptionStyle style;
  return renderedCaptions(CaptionTimeline::make(words, style, TimeMap(clipSeconds, {{0, clipSeconds}})), style);
}

CaptionComposition wholeClip() {
  const CaptionMedia media{clip, clip, clipSeconds, true, true, {1920, 1080}, 30};
  return CaptionComposition::make(media, std::vector<std::pair<double, double>>{{0, clipSeconds}});
}

template <class Body>
double timed(benchmark::State& state, Body body) {
  double seconds = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (!body()) state.SkipWithError("the pass failed");
    seconds += timer.nsecsElapsed() / 1e9;
    frames += clipFrames;
  }
  const double fps = frames / seconds;
  state.counters["fps"] = fps;
  return fps;
}

void BurnInCaptions(benchmark::State& state) {
  const CaptionComposition c = wholeClip();
  const QString out = dir->filePath("burned.mp4");
  burnFps = timed(state, [&] {
    QFile::remove(out);
    CaptionExporter::encode(out, c, caption(), VideoContainer::mp4, VideoCodec::h264, bitrate, 192000, clipSeconds, {});
    return true;
  });
}

void FfmpegTranscode(benchmark::State& state) {
  transcodeFps = timed(state, [&] {
    return BenchClips::runFfmpeg({"-i", clip, "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g", "60", "-b:v",
                      QString::number(bitrate), "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                      dir->filePath("transcoded.mp4")});
  });
}

void FfmpegAssBurn(benchmark::State& state) {
  assFps = timed(state, [&] {
    return BenchClips::runFfmpeg({"-i", clip, "-vf", "ass=" + assFile, "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high",
                      "-g", "60", "-b:v", QString::number(bitrate), "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart",
                      dir->filePath("ass.mp4")});
  });
}

void Overlay(benchmark::State& state) {
  const CaptionComposition c = wholeClip();
  const QString out = dir->filePath("overlay.mov");
  overlayFps = timed(state, [&] {
    QFile::remove(out);
    CaptionExporter::writeOverlay(out, c, caption(), clipSeconds, {});
    return true;
  });
}

BENCHMARK(BurnInCaptions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FfmpegTranscode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FfmpegAssBurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Overlay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir temporary;
  dir = &temporary;
  clip = temporary.filePath("clip1080.mp4");
  assFile = temporary.filePath("captions.ass");
  QFile ass(assFile);
  if (!ass.open(QIODevice::WriteOnly)) return 1;
  ass.write("[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
            "Format: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, Bold, BorderStyle, Outline, Shadow, Alignment, MarginV\n"
            "Style: Default,DejaVu Sans,96,&H00FFFFFF,&H00000000,1,1,5,0,2,200\n\n[Events]\n"
            "Format: Layer, Start, End, Style, Text\nDialogue: 0,0:00:00.00,0:00:10.00,Default,Captions on every frame\n");
  ass.close();
  if (!BenchClips::make1080p(clip, clipSeconds)) {
    std::fprintf(stderr, "could not make the 1080p clip\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("burn-in %.1f fps, ffmpeg transcode %.1f fps, ffmpeg ass burn %.1f fps, overlay %.1f fps\n", burnFps,
              transcodeFps, assFps, overlayFps);
  std::printf("burn-in / ffmpeg transcode: %.2f\n", transcodeFps > 0 ? burnFps / transcodeFps : 0.0);
  std::printf("burn-in / ffmpeg ass burn: %.2f\n", assFps > 0 ? burnFps / assFps : 0.0);
  std::printf("overlay: %.1f fps\n", overlayFps);
  return 0;
}
