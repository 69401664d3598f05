// Draws every frame of a 60 s, 30 fps caption timeline at 1080 x 1920 (or the
// size given as --size=WxH, such as --size=3840x2160) for each built-in
// preset, as the export draws it (still frames from the frame cache) and as
// the preview draws it (every frame painted), each against a renderer
// of the same kind that paints every word of every frame: the same frames, in
// the same run.
// Times are per frame, wall clock and the drawing thread's CPU time.
#include "BenchMain.h"
#include "BenchSpeech.h"
#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

QSize frameSize(1080, 1920);
constexpr double seconds = 60;

QList<CaptionWord> speech() {
  BenchSpeech::Shape shape;
  shape.words = 400;
  shape.start = 0.2;
  QList<CaptionWord> words = BenchSpeech::make(shape).words;
  while (!words.isEmpty() && words.last().end > seconds - 0.5) words.removeLast();
  return words;
}

double threadMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double wallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Per-frame wall and CPU milliseconds of one kind of frame.
struct Series {
  std::vector<double> wall;
  std::vector<double> cpu;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Times one draw into the series.
void timed(Series& series, CaptionRenderer& renderer, const TimedCue& cue, double t, QPainter& painter) {
  const double wall = wallMs();
  const double cpu = threadMs();
  renderer.draw(cue, t, painter, QSizeF(frameSize));
  series.cpu.push_back(threadMs() - cpu);
  series.wall.push_back(wallMs() - wall);
}

struct Times {
  Series still;         // export: from the frame cache
  Series stillPainted;  // the same frames painted every word every time (the preview before)
  Series preview;       // preview: still frames painted, words at rest kept
  Series animated;      // export: moving frames, words at rest kept
  Series animatedFull;  // export: the same frames painting every word
  Series previewMoving;      // preview: moving frames, words at rest kept
  Series previewMovingFull;  // preview: the same frames painting every word
  qint64 framesPeak = 0;     // export: bytes of the finished caption images kept
  qint64 picturesPeak = 0;   // export: bytes of the word pictures kept
};

std::map<int, Times> results;

void BM_PresetTimeline(benchmark::State& state) {
  const CaptionPreset& preset = CaptionPreset::builtIn()[state.range(0)];
  const CaptionTimeline timeline = CaptionTimeline::make(speech(), preset.style, TimeMap(seconds, {}));
  QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::darkGray);
  Times times;
  for (auto _ : state) {
    times = {};
    CaptionRenderer exported(preset.style, true);
    CaptionRenderer exportedFull(preset.style, true, false);
    CaptionRenderer previewed(preset.style, false);
    CaptionRenderer previewedFull(preset.style, false, false);
    QPainter painter(&frame);
    for (int i = 0; i < int(seconds * 30); ++i) {
      const double t = i / 30.0;
      const TimedCue* cue = timeline.cueAt(t);
      if (!cue) continue;
      if (exported.isAnimating(*cue, t)) {
        timed(times.animated, exported, *cue, t, painter);
        timed(times.animatedFull, exportedFull, *cue, t, painter);
        timed(times.previewMoving, previewed, *cue, t, painter);
        timed(times.previewMovingFull, previewedFull, *cue, t, painter);
      } else {
        timed(times.still, exported, *cue, t, painter);
        exportedFull.draw(*cue, t, painter, QSizeF(frameSize));
        timed(times.preview, previewed, *cue, t, painter);
        timed(times.stillPainted, previewedFull, *cue, t, painter);
      }
      times.framesPeak = std::max(times.framesPeak, exported.cachedFrameBytes());
      times.picturesPeak = std::max(times.picturesPeak, exported.wordRasters().bytes());
    }
  }
  state.counters["still_median_ms"] = median(times.still.wall);
  state.counters["animated_median_ms"] = median(times.animated.wall);
  state.counters["animated_cpu_ms"] = median(times.animated.cpu);
  state.counters["animated_worst_ms"] = worst(times.animated.wall);
  results[int(state.range(0))] = times;
}
BENCHMARK(BM_PresetTimeline)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

double ratio(const std::vector<double>& reference, const std::vector<double>& measured) {
  const double m = median(measured);
  return m > 0 ? median(reference) / m : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (!arg.startsWith("--size=")) continue;
    const QList<QByteArray> parts = arg.mid(7).split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
      frameSize = QSize(parts[0].toInt(), parts[1].toInt());
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    break;
  }
  runBenchmarks(argc, argv);

  std::printf("\nframe %dx%d\n", frameSize.width(), frameSize.height());
  std::printf("\nmedian ms per frame, wall / cpu; \"painted\": every word painted every frame\n");
  std::printf("%-15s %14s %14s %14s %14s %14s %14s %14s\n", "preset", "export still", "preview still",
              "still painted", "animated", "anim painted", "preview anim", "painted");
  auto cell = [](const Series& s) { std::printf(" %6.3f/%-6.3f", median(s.wall), median(s.cpu)); };
  for (const auto& [index, t] : results) {
    std::printf("%-15s", qPrintable(CaptionPreset::builtIn()[index].id));
    for (const Series* s : {&t.still, &t.preview, &t.stillPainted, &t.animated, &t.animatedFull, &t.previewMoving,
                            &t.previewMovingFull})
      cell(*s);
    std::printf("\n");
  }
  std::printf("\n");
  // A preset whose captions never move (or are never still) has no figure of that kind.
  for (const auto& [index, t] : results) {
    const QByteArray still =
        t.still.wall.empty()
            ? QByteArray("no still frames")
            : QString::asprintf("still %.3f ms (goal under 0.2 ms, %.1fx faster than painting it; preview %.1fx)",
                                median(t.still.wall), ratio(t.stillPainted.wall, t.still.wall),
                                ratio(t.stillPainted.wall, t.preview.wall))
                  .toUtf8();
    const QByteArray animated =
        t.animated.wall.empty()
            ? QByteArray("no animated frames")
            : QString::asprintf("animated %.3f ms, cpu %.3f ms (goal under 4 ms, %.1fx faster than painting every "
                                "word, cpu %.1fx; preview %.3f ms, %.1fx)",
                                median(t.animated.wall), median(t.animated.cpu),
                                ratio(t.animatedFull.wall, t.animated.wall), ratio(t.animatedFull.cpu, t.animated.cpu),
                                median(t.previewMoving.wall), ratio(t.previewMovingFull.wall, t.previewMoving.wall))
                  .toUtf8();
    std::printf("%s: %s, %s; export keeps at most %.1f MB of caption images, %.1f MB of word pictures\n",
                qPrintable(CaptionPreset::builtIn()[index].id), still.constData(), animated.constData(),
                t.framesPeak / 1e6, t.picturesPeak / 1e6);
  }
  return 0;
}
