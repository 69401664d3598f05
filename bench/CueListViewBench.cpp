/*
 * Times the caption cue list on a long synthetic transcript and counts the rows it repaints. Each
 * benchmark builds its own panel: a document filled with generated speech, a clock moved by hand,
 * and a shown list bound to both. One benchmark edits the project and times the list's update, one
 * builds the rows alone as its reference, and one moves the active cue and counts the drawing. The
 * recorder passed to the run then supplies the figures for the closing summary.
 */
#include "BenchMain.h"
#include "BenchSpeech.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"
#include "Features/Captions/Views/CueListView/CueListView.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class SteppingClock : public PlayerClock {
public:
  std::optional<QUuid> cue, word;
  double time() const override { return 0; }
  double currentTime(double) const override { return 0; }
  bool isPlaying() const override { return false; }
  int seeks() const override { return 0; }
  bool hasItem() const override { return true; }
  std::optional<QUuid> activeCueID() const override { return cue; }
  std::optional<QUuid> activeWordID() const override { return word; }
  CaptionProject* project() const override { return nullptr; }
  void seek(double) override {}
  // Both ids are stored before the signal goes out, so a listener that reads them at once sees a
  // matching pair. The cue must have at least one word.
  void set(const CaptionCue& c) {
    cue = c.id();
    word = c.words.first().id;
    emit activeChanged();
  }
};

// 5,000 words of transcript.
struct Document {
  // Declared before the project, whose initializer takes its path; members are initialised in this
  // order.
  QTemporaryDir home;
  CaptionProject project{home.path() + "/clip.mp4", CaptionStyle(), TranscriptionOptions()};

  Document() {
    const BenchSpeech::Speech speech =
        BenchSpeech::make({.words = 5000,
                           .seed = 3,
                           .vocabulary = {"so", "we", "went", "down", "to", "the", "river,", "and", "um", "really", "cold."},
                           .start = 0.3,
                           .shortest = 0.15,
                           .gap = 0.06,
                           .pauseOneIn = 15});
    const CaptionDraft draft = BenchSpeech::draft(speech);
    project.replace(draft, false, "Transcribe");
    CaptionMedia media;
    media.source = media.playable = home.path() + "/clip.mp4";
    media.duration = speech.end + 1;
    media.hasAudio = true;
    project.setMedia(media);
  }
};

struct Panel {
  // The list points at the clock and the project, so both come first and are destroyed after it.
  Document doc;
  SteppingClock clock;
  CueListView list{&clock};
  Panel() {
    list.resize(360, 800);
    list.show();
    list.setProject(&doc.project);
    // Handles the events pending from showing and filling the list before a benchmark starts its
    // loop.
    QApplication::processEvents();
  }
};

// One retimed line, then the list's update from the new revision (rows compared, one height changed).
void UpdateAfterOneEdit(benchmark::State& state) {
  Panel panel;
  // A copy, so each new end is worked out from the original timing and the shifts don't add up:
  // steps 0 to 9 add 0 to 0.09 s, and step 10 adds 0 again.
  const CaptionCue cue = panel.doc.project.derived().cues[400];
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    panel.doc.project.edit("Change Timing", QStringLiteral("timing"), [&](CaptionDraft& d) {
      CaptionEdits::retime(cue, cue.words.first().start, cue.words.last().end + 0.01 * (step++ % 10), d.words, 1e6);
    });
    // Fetched while the timer is paused, so any work this call does stays out of the figure.
    const CaptionDerived& d = panel.doc.project.derived();
    state.ResumeTiming();
    panel.list.updateContent(&panel.doc.project, d.cues, d.map, QString(), false);
  }
}
BENCHMARK(UpdateAfterOneEdit)->Unit(benchmark::kMillisecond);

// Reference: building the list's rows alone from the same derived cues.
void RowsOnly(benchmark::State& state) {
  Panel panel;
  const CaptionDerived& d = panel.doc.project.derived();
  for (auto _ : state) {
    QList<CueRow> rows;
    rows.reserve(d.cues.size());
    for (qsizetype i = 0; i < d.cues.size(); ++i)
      rows.append(CueRow{d.cues[i], d.map.output(d.cues[i].words.first().start, TimeMap::Lean::forward),
                         d.map.output(d.cues[i].words.last().end, TimeMap::Lean::backward), i + 1 < d.cues.size()});
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(RowsOnly)->Unit(benchmark::kMillisecond);

// The active cue moving to the next row while it is on screen: rows drawn per change.
void ActiveCueChange(benchmark::State& state) {
  Panel panel;
  const auto& cues = panel.doc.project.derived().cues;
  int i = 0;
  double drawn = 0;
  for (auto _ : state) {
    const int before = panel.list.rowsDrawn();
    // Cycles through the first twelve cues; after index 11 it jumps back to 0.
    panel.clock.set(cues[i++ % 12]);
    // The queued active-cue read, then the paint of the marked rows.
    QApplication::processEvents();
    QApplication::processEvents();
    drawn += panel.list.rowsDrawn() - before;
  }
  // Average per change: 24 rows drawn over 12 changes gives 2.
  state.counters["rows"] = benchmark::Counter(drawn / double(state.iterations()));
}
BENCHMARK(ActiveCueChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  BenchRecorder recorder;
  runBenchmarks<QApplication>(argc, argv, &recorder);
  const double update = recorder.time("UpdateAfterOneEdit"), rows = recorder.time("RowsOnly");
  std::printf("\n");
  // With an update of 1.5 ms and rows of 0.5 ms this prints 0.75 of the budget and 3.00x; a
  // missing rows time prints 0.00x instead of dividing by zero.
  if (update > 0)
    std::printf("cue list update after one edit, 5,000 words: %.3f ms (%.2f of the 2 ms budget; %.2fx building the rows alone)\n",
                update, update / 2, rows > 0 ? update / rows : 0.0);
  std::printf("active-cue change: %.2f rows drawn per change (budget 2)\n", recorder.counter("ActiveCueChange", "rows"));
  return 0;
}
