// Draws every frame of a 60 s, 30 fps caption timeline at 1080 x 1920 for each
// built-in preset, timing still frames (from the frame cache) and animated ones
// apart, against drawing the same strings directly and with a plain QPainter.
#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QSize frameSize(1080, 1920);

QList<CaptionWord> speech() {
  const QStringList texts =
      QString("so today we are going to look at how captions come alive on every frame of a video and why "
              "it matters that they stay sharp readable and quick to draw while the encoder keeps working")
          .split(u' ');
  QList<CaptionWord> words;
  double t = 0.2;
  for (int i = 0; t < 59.5; ++i) {
    CaptionWord word;
    word.text = texts[i % texts.size()];
    word.start = t;
    word.end = t + 0.3;
    words.append(word);
    t += (i % 23 == 22) ? 1.1 : 0.38;  // a pause now and then ends a cue
  }
  return words;
}

struct Times {
  std::vector<double> still;     // ms, from the frame cache
  std::vector<double> direct;    // ms, the same still frames painted each time
  std::vector<double> animated;  // ms
  std::vector<double> plain;     // ms, QPainter::drawText of the cue's lines
};

std::map<int, Times> results;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void BM_PresetTimeline(benchmark::State& state) {
  const CaptionPreset& preset = CaptionPreset::builtIn()[state.range(0)];
  const CaptionTimeline timeline = CaptionTimeline::make(speech(), preset.style, TimeMap(60, {}));
  QImage frame(frameSize, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::darkGray);
  QFont plainFont(QStringLiteral("DejaVu Sans"));
  plainFont.setPixelSize(int(preset.style.fontSize));
  Times times;
  for (auto _ : state) {
    times = {};
    CaptionRenderer cached(preset.style, true);
    CaptionRenderer direct(preset.style, false);
    QPainter painter(&frame);
    painter.setFont(plainFont);
    painter.setPen(Qt::white);
    for (int i = 0; i < 60 * 30; ++i) {
      const double t = i / 30.0;
      const TimedCue* cue = timeline.cueAt(t);
      if (!cue) continue;
      const bool moving = cached.isAnimating(*cue, t);
      auto start = std::chrono::steady_clock::now();
      cached.draw(*cue, t, painter, QSizeF(frameSize));
      (moving ? times.animated : times.still).push_back(msSince(start));
      if (!moving) {
        start = std::chrono::steady_clock::now();
        direct.draw(*cue, t, painter, QSizeF(frameSize));
        times.direct.push_back(msSince(start));
      }
      start = std::chrono::steady_clock::now();
      painter.drawText(QRectF(0, 1200, 1080, 400), Qt::AlignCenter, cue->lines().join(u'\n'));
      times.plain.push_back(msSince(start));
    }
  }
  state.counters["still_median_ms"] = median(times.still);
  state.counters["still_worst_ms"] = worst(times.still);
  state.counters["animated_median_ms"] = median(times.animated);
  state.counters["animated_worst_ms"] = worst(times.animated);
  results[int(state.range(0))] = times;
}
BENCHMARK(BM_PresetTimeline)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n%-16s %22s %22s %12s %12s\n", "preset", "still median/worst ms", "animated median/worst",
              "direct/still", "anim/plain");
  for (const auto& [index, times] : results)
    std::printf("%-16s %10.3f / %-9.3f %10.3f / %-9.3f %12.1f %12.1f\n",
                qPrintable(CaptionPreset::builtIn()[index].id), median(times.still), worst(times.still),
                median(times.animated), worst(times.animated), median(times.direct) / median(times.still),
                median(times.animated) / median(times.plain));
  std::printf("\n");
  // A preset whose captions never move (or are never still) has no figure of that kind.
  for (const auto& [index, times] : results) {
    const QByteArray still = times.still.empty() ? QByteArray("no still frames")
                                                 : QString::asprintf("still %.3f ms (goal under 0.2 ms, %.1fx faster "
                                                                     "than painting it)",
                                                                     median(times.still),
                                                                     median(times.direct) / median(times.still))
                                                       .toUtf8();
    const QByteArray animated =
        times.animated.empty()
            ? QByteArray("no animated frames")
            : QString::asprintf("animated %.3f ms (goal under 4 ms, %.1fx a plain drawText)", median(times.animated),
                                median(times.animated) / median(times.plain))
                  .toUtf8();
    std::printf("%s: %s, %s\n", qPrintable(CaptionPreset::builtIn()[index].id), still.constData(),
                animated.constData());
  }
  return 0;
}
