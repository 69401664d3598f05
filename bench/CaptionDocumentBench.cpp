/*
 * Times an edit to an hour of captions up to the point where the timeline can be read again. Each
 * benchmark builds its own Document outside the timed loop; the two edit benchmarks then change
 * the draft through project.edit and read derived(), so the edit and the read are measured
 * together. TimelineOnly gives the reference that main divides their times by.
 */
#include "BenchMain.h"
#include "BenchSpeech.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// An hour of speech: 20,000 words with pauses, transcribed and on screen.
CaptionDraft hourDraft() {
  CaptionDraft draft = BenchSpeech::draft(BenchSpeech::make({.words = 20000, .seed = 11, .silenceOneIn = 20}));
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
    // One second past the last word, so that the whole transcript lies within the media.
    media.duration = project.draft().words.last().end + 1;
    media.hasVideo = true;
    media.size = {1920, 1080};
    project.setMedia(media);
    // Reads the derived state once during setup, so that the first read is not charged to the
    // loop.
    project.derived();
  }
};

// Retyping one line, then the read that the player makes on its next frame.
void EditToTimeline(benchmark::State& state) {
  Document doc;
  int n = 0;
  for (auto _ : state) {
    // Read anew on each pass, because the previous pass has changed this line's words.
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

}  // namespace

int main(int argc, char** argv) {
  BenchRecorder recorder;
  runBenchmarks<QCoreApplication>(argc, argv, &recorder);
  // A benchmark left out by a filter reads as 0 here: its line is skipped, or the ratio prints as
  // 0.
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
