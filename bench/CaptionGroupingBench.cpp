#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionGrouper.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int wordCount = 5000;

// About an hour of speech has 20,000 words; this is a quarter of it, with
// punctuation, a few long pauses and some accented words.
QList<CaptionWord> speech(int count) {
  static const char* vocabulary[] = {"so",   "we",     "went", "down", "to",   "the",    "river,", "and",
                                     "café", "really", "it",   "was",  "cold.", "right?", "naïve", "okay"};
  QRandomGenerator random(7);
  QList<CaptionWord> words;
  words.reserve(count);
  double t = 0;
  for (int i = 0; i < count; ++i) {
    CaptionWord w;
    w.text = QString::fromUtf8(vocabulary[random.bounded(16)]);
    w.start = t;
    w.end = t + 0.12 + random.bounded(0.3);
    t = w.end + (random.bounded(20) == 0 ? 0.9 : 0.05);
    words.append(w);
  }
  return words;
}

QList<TimeRange> pausesOf(const QList<CaptionWord>& words) {
  QList<TimeRange> pauses;
  for (qsizetype i = 1; i < words.size(); ++i)
    if (words[i].start - words[i - 1].end > 0.6) pauses.append({words[i - 1].end, words[i].start});
  return pauses;
}

const CaptionLayoutRules rules{4, 28, 2, 0.7};

void CopyWords(benchmark::State& state) {
  const QList<CaptionWord> words = speech(wordCount);
  for (auto _ : state) {
    QList<CaptionWord> copy;
    copy.reserve(words.size());
    for (const CaptionWord& w : words) copy.append(w);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(CopyWords)->Unit(benchmark::kMicrosecond);

void GroupCues(benchmark::State& state) {
  const QList<CaptionWord> words = speech(wordCount);
  for (auto _ : state) benchmark::DoNotOptimize(CaptionGrouper::cues(words, rules));
}
BENCHMARK(GroupCues)->Unit(benchmark::kMicrosecond);

void BreakRows(benchmark::State& state) {
  const QList<CaptionCue> cues = CaptionGrouper::cues(speech(wordCount), rules);
  QList<QList<CaptionRowItem>> items;
  for (const CaptionCue& c : cues) {
    QList<CaptionRowItem> row;
    for (const CaptionWord& w : c.words) row.append({w.text, w.isGlued()});
    items.append(row);
  }
  for (auto _ : state)
    for (const auto& i : items) benchmark::DoNotOptimize(CaptionGrouper::rows(i, rules));
}
BENCHMARK(BreakRows)->Unit(benchmark::kMicrosecond);

void CutAndMapTimes(benchmark::State& state) {
  const QList<CaptionWord> words = speech(wordCount);
  const QList<TimeRange> pauses = pausesOf(words);
  const double duration = words.last().end + 1;
  for (auto _ : state) {
    const TimeMap map =
        TimeMap::cutting(SilenceDetector::cuts(pauses, 0.15, duration, {}), duration, 1.0 / 30, 0.08);
    double sum = 0;
    for (const CaptionWord& w : words)
      sum += map.output(w.start, TimeMap::Lean::forward) + map.output(w.end, TimeMap::Lean::backward);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(CutAndMapTimes)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the closing summary.
class Recorder : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> microseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const double copy = recorder.microseconds["CopyWords"];
  const double perThousand = 1000.0 / wordCount;
  std::printf("\n");
  for (const char* name : {"GroupCues", "BreakRows", "CutAndMapTimes"}) {
    const double us = recorder.microseconds[name];
    if (us <= 0) continue;
    std::printf("%-16s %8.1f us per 1000 words  (%.1fx copying the words; an hour of speech: %.2f ms)\n", name,
                us * perThousand, copy > 0 ? us / copy : 0.0, us * perThousand * 20 / 1000);
  }
  return 0;
}
