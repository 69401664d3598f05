#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

namespace {

// An hour of speech: 20,000 words with pauses, transcribed and on screen.
CaptionDraft hourDraft() {
  static const char* vocabulary[] = {"so",   "we",     "went", "down", "to",    "the",    "river,", "and",
                                     "café", "really", "it",   "was",  "cold.", "right?", "naïve", "okay"};
  QRandomGenerator random(11);
  CaptionDraft draft;
  double t = 0;
  for (int i = 0; i < 20000; ++i) {
    CaptionWord w;
    w.text = QString::fromUtf8(vocabulary[random.bounded(16)]);
    w.start = t;
    w.end = t + 0.12 + random.bounded(0.3);
    t = w.end + (random.bounded(20) == 0 ? 0.9 : 0.05);
    if (random.bounded(20) == 0) draft.silences.append({w.end, t});
    draft.words.append(w);
  }
  draft.transcribed = true;
  draft.cutPauses = true;
  draft.style.textCase = TextCase::sentence;
  return draft;
}

struct Document {
  QTemporaryDir home;
  CaptionProject project{home.path() + "/clip.mp4", CaptionStyle(), TranscriptionOptions()};
  QUndoStack stack;

  Document() {
    project.setUndoStack(&stack);
    project.replace(hourDraft(), false, "Transcribe");
    CaptionMedia media;
    media.duration = project.draft().words.last().end + 1;
    media.hasVideo = true;
    media.size = {1920, 1080};
    project.setMedia(media);
    project.derived();
  }
};

// Retyping one line, then the read that the player makes on its next frame.
void EditToTimeline(benchmark::State& state) {
  Document doc;
  int n = 0;
  for (auto _ : state) {
    const CaptionCue cue = doc.project.derived().cues[100];
    doc.project.edit("Edit Line", std::nullopt,
                     [&](CaptionDraft& d) { CaptionEdits::setText(QString("line %1 here").arg(n++), cue, d.words); });
    benchmark::DoNotOptimize(doc.project.derived().timeline.cueAt(1800.0));
  }
}
BENCHMARK(EditToTimeline)->Unit(benchmark::kMillisecond);

// A slider drag: one coalesced style edit per frame.
void StyleDragToTimeline(benchmark::State& state) {
  Document doc;
  double size = 64;
  for (auto _ : state) {
    size += 0.5;
    doc.project.edit("Change Size", QStringLiteral("size"), [&](CaptionDraft& d) { d.style.fontSize = size; });
    benchmark::DoNotOptimize(doc.project.derived().timeline.cueAt(1800.0));
  }
}
BENCHMARK(StyleDragToTimeline)->Unit(benchmark::kMillisecond);

// Reference: building the timeline alone from the same draft and map.
void TimelineOnly(benchmark::State& state) {
  Document doc;
  const CaptionDraft& d = doc.project.draft();
  const TimeMap map = doc.project.derived().map;
  for (auto _ : state) benchmark::DoNotOptimize(CaptionTimeline::make(d.words, d.style, map));
}
BENCHMARK(TimelineOnly)->Unit(benchmark::kMillisecond);

class Recorder : public benchmark::ConsoleReporter {
public:
  // Milliseconds per iteration.
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  const double reference = recorder.times["TimelineOnly"];
  std::printf("\n");
  for (const char* name : {"EditToTimeline", "StyleDragToTimeline"}) {
    const double ms = recorder.times[name];
    if (ms <= 0) continue;
    std::printf("%-20s %6.2f ms for an hour of speech  (%.2f of a 16 ms frame; %.2fx building the timeline alone)\n", name, ms,
                ms / 16, reference > 0 ? ms / reference : 0.0);
  }
  return 0;
}
