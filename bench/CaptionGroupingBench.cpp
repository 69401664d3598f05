/*
 * Times the steps that turn an hour of words into captions, and the lookup of a cue by time. The
 * transcript comes from a fixed seed, so the benchmarks work on the same words, prepared before
 * their timed loops. Main compares the building steps with CopyWords, a plain copy of the word
 * list, and CueLookup with CueScan, which walks the cues of the same timeline.
 */
#include "BenchMain.h"
#include "BenchSpeech.h"

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <cstdio>

namespace {

constexpr int wordCount = 20000;

// An hour of speech: about 20,000 words, with punctuation, a few long pauses
// and some accented words.
QList<CaptionWord> speech(int count) { return BenchSpeech::make({.words = count, .seed = 7}).words; }

// Lists the gaps longer than 0.6 s between neighbouring words. The generated gaps are 0.05 s or
// 0.9 s, so just the long ones pass: a word ending at 10.0 followed by one starting at 10.9 gives
// {10.0, 10.9}. Fewer than two words give an empty list.
QList<TimeRange> pausesOf(const QList<CaptionWord>& words) {
  QList<TimeRange> pauses;
  for (qsizetype i = 1; i < words.size(); ++i)
    if (words[i].start - words[i - 1].end > 0.6) pauses.append({words[i - 1].end, words[i].start});
  return pauses;
}

// Shared by GroupCues and BreakRows, so rows are broken under the same rules that formed the cues.
const CaptionLayoutRules rules{4, 28, 2, 0.7};

void CopyWords(benchmark::State& state) {
  const QList<CaptionWord> words = speech(wordCount);
  for (auto _ : state) {
    // Copied word by word, since assigning a QList would just share its data. Reserving first
    // keeps regrowth out of the figure.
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
    // The map is built inside the loop, so a pass covers finding the cuts, building the map and
    // converting both ends of each word.
    const TimeMap map =
        TimeMap::cutting(SilenceDetector::cuts(pauses, 0.15, duration, {}), duration, 1.0 / 30, 0.08);
    double sum = 0;
    for (const CaptionWord& w : words)
      sum += map.output(w.start, TimeMap::Lean::forward) + map.output(w.end, TimeMap::Lean::backward);
    // Uses the sum, so that the compiler cannot drop the conversions.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(CutAndMapTimes)->Unit(benchmark::kMicrosecond);

void BuildTimeline(benchmark::State& state) {
  const QList<CaptionWord> words = speech(wordCount);
  const double duration = words.last().end + 1;
  const TimeMap map = TimeMap::cutting(SilenceDetector::cuts(pausesOf(words), 0.15, duration, {}), duration,
                                       1.0 / 30, 0.08);
  CaptionStyle style;
  // The argument is the text case and also ends the benchmark's name. Main looks up
  // "BuildTimeline/0" and "BuildTimeline/3" exactly, so its list must change along with the Arg
  // calls.
  style.textCase = static_cast<TextCase>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(CaptionTimeline::make(words, style, map));
}
BENCHMARK(BuildTimeline)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

// One hour of speech; a lookup per frame at 30 frames per second.
const CaptionTimeline& hourTimeline() {
  // Built on the first call and then kept, so both lookup benchmarks read the same timeline and
  // neither times its making.
  static const CaptionTimeline timeline = [] {
    const QList<CaptionWord> words = speech(wordCount);
    return CaptionTimeline::make(words, CaptionStyle(), TimeMap(words.last().end + 1, {}));
  }();
  return timeline;
}

void CueLookup(benchmark::State& state) {
  const CaptionTimeline& timeline = hourTimeline();
  const double end = timeline.cues.last().end;
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(timeline.cueAt(t));
    t += 1.0 / 30;
    if (t > end) t = 0;
  }
}
BENCHMARK(CueLookup)->Unit(benchmark::kNanosecond);

// What a lookup would cost as a scan of the cues.
void CueScan(benchmark::State& state) {
  const CaptionTimeline& timeline = hourTimeline();
  const double end = timeline.cues.last().end;
  double t = 0;
  for (auto _ : state) {
    const TimedCue* found = nullptr;
    // The scan does not stop at a match, so its cost is the same wherever t lies. A cue includes
    // its start but not its end.
    for (const TimedCue& c : timeline.cues)
      if (c.start <= t && t < c.end) found = &c;
    benchmark::DoNotOptimize(found);
    t += 1.0 / 30;
    if (t > end) t = 0;
  }
}
BENCHMARK(CueScan)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  BenchRecorder recorder;
  runBenchmarks<QCoreApplication>(argc, argv, &recorder);
  const double copy = recorder.times["CopyWords"];
  const double perThousand = 1000.0 / wordCount;
  std::printf("\n");
  for (const char* name : {"GroupCues", "BreakRows", "CutAndMapTimes", "BuildTimeline/0", "BuildTimeline/3"}) {
    const double us = recorder.times[name];
    if (us <= 0) continue;
    // The times are in microseconds because the benchmarks set that unit. A pass of 4000 us prints
    // as 4.00 ms and, times 1000 / 20000 = 0.05, as 200.0 us per 1000 words.
    std::printf("%-16s %8.2f ms for an hour of speech (%d words), %.1f us per 1000 words  (%.1fx copying the words)\n",
                name, us / 1000, wordCount, us * perThousand, copy > 0 ? us / copy : 0.0);
  }
  const double lookup = recorder.times["CueLookup"];
  const double scan = recorder.times["CueScan"];
  if (lookup > 0 && scan > 0)
    std::printf("%-16s %8.1f ns per lookup in an hour of captions  (%.3fx a scan of the cues)\n", "CueLookup",
                lookup, lookup / scan);
  return 0;
}
