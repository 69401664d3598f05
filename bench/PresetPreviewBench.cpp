// The style panel's preset grid: all ten preset pictures drawn cold (an empty
// cache, each one laid out and drawn by the caption renderer at 320 x 180) and
// served from the cache, against painting each name with a plain drawText of
// the preset's font into the same bitmap.
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Views/StylePanel/PresetPreview.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Keyed "cold", "cached" and "plain": Collector::ReportRuns fills it during the run and main reads
// it afterwards.
std::map<std::string, double> perGrid;  // milliseconds for the ten pictures


void BM_GridCold(benchmark::State& state) {
  for (auto _ : state) {
    // Built anew in every iteration, since a picture kept from the last one would turn this into a
    // cache measurement.
    PresetPreviews previews;
    for (const CaptionPreset& preset : CaptionPreset::builtIn())
      benchmark::DoNotOptimize(previews.pictureNow(PresetPreviews::presetKey(preset)));
  }
}
BENCHMARK(BM_GridCold)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_GridCached(benchmark::State& state) {
  PresetPreviews previews;
  // Fills the cache before the timed loop, so that the loop measures only image() lookups.
  for (const CaptionPreset& preset : CaptionPreset::builtIn()) previews.pictureNow(PresetPreviews::presetKey(preset));
  for (auto _ : state)
    for (const CaptionPreset& preset : CaptionPreset::builtIn()) benchmark::DoNotOptimize(previews.image(preset));
}
BENCHMARK(BM_GridCached)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_PlainText(benchmark::State& state) {
  for (auto _ : state) {
    for (const CaptionPreset& preset : CaptionPreset::builtIn()) {
      // A fresh background each time keeps names from piling up on one bitmap, and its cost counts
      // towards the plain figure.
      QImage image = PresetPreview::background(PresetPreview::presetPixels);
      QPainter painter(&image);
      painter.setFont(CaptionFonts::font(preset.style.fontName, 43));
      painter.setPen(preset.style.textColor.toColor());
      painter.drawText(image.rect(), Qt::AlignCenter, preset.name);
      // Painting has to end before the image it draws on is handed over and destroyed.
      painter.end();
      benchmark::DoNotOptimize(image);
    }
  }
}
BENCHMARK(BM_PlainText)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual console table and also keeps each benchmark's time for the summary in main.
class Collector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      // The adjusted time comes in the benchmark's own unit. Only microseconds are converted, so
      // 250 us is stored as 0.25; the other two benchmarks already report milliseconds. One
      // registered in another unit needs its own factor here.
      const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e-3 : 1.0);
      // Matches part of the name, because the library appends settings such as the minimum time. A
      // later run with the same word replaces the earlier value.
      if (name.find("Cold") != std::string::npos) perGrid["cold"] = ms;
      else if (name.find("Cached") != std::string::npos) perGrid["cached"] = ms;
      else if (name.find("Plain") != std::string::npos) perGrid["plain"] = ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object is built, which is when Qt loads its platform
  // plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  CaptionFonts::font(CaptionPreset::standard().style.fontName, 43);  // registration outside the timings
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // A benchmark left out by a command-line filter has no entry and reads as 0, hence the guards on
  // the divisions below.
  const double cold = perGrid["cold"], cached = perGrid["cached"], plain = perGrid["plain"];
  std::printf("\nten preset pictures: cold %.2f ms, from the cache %.4f ms, plain drawText %.2f ms\n", cold, cached,
              plain);
  std::printf("cold grid / plain drawText of the names: %.1fx\n", plain > 0 ? cold / plain : 0.0);
  std::printf("cached grid / cold grid: %.5fx (%.0fx faster)\n", cold > 0 ? cached / cold : 0.0,
              cached > 0 ? cold / cached : 0.0);
  return 0;
}
