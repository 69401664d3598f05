/*
 * Measures two costs of the caption track: a drag step on a block's edge up to the repaint, and
 * loading the waveform of an hour of audio. The drag sends mouse events to a real CaptionTrack
 * showing a 5,000-word project, with a StillClock in place of a player. Each cost has a reference
 * in the same run, the edit without the widget and ffmpeg decoding the same file, and main prints
 * the ratios.
 */
#include "BenchClips.h"
#include "BenchMain.h"
#include "BenchSpeech.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Media/Waveform.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackView.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A clock fixed at 0 that reports a loaded item but no playback, active cue or active word, and
// ignores seeks. Nothing in it changes between drag steps, so playback adds no varying work. Its
// project is null; the track is given one through setProject.
class StillClock : public PlayerClock {
public:
  double time() const override { return 0; }
  double currentTime(double) const override { return 0; }
  bool isPlaying() const override { return false; }
  int seeks() const override { return 0; }
  bool hasItem() const override { return true; }
  std::optional<QUuid> activeCueID() const override { return std::nullopt; }
  std::optional<QUuid> activeWordID() const override { return std::nullopt; }
  CaptionProject* project() const override { return nullptr; }
  void seek(double) override {}
};

// 5,000 words of speech with pauses, about 40 minutes, pauses cut.
struct Document {
  QTemporaryDir home;
  CaptionProject project{home.path() + "/clip.mp4", CaptionStyle(), TranscriptionOptions()};
  QUndoStack stack;

  Document() {
    const BenchSpeech::Speech speech = BenchSpeech::make({.words = 5000,
                                                          .seed = 7,
                                                          .vocabulary = BenchSpeech::numbered(400),
                                                          .start = 0.3,
                                                          .shortest = 0.15,
                                                          .gap = 0.06,
                                                          .pauseOneIn = 15,
                                                          .silenceOneIn = 15});
    CaptionDraft draft = BenchSpeech::draft(speech);
    draft.cutPauses = true;
    project.replace(draft, false, "Transcribe");
    CaptionMedia media;
    // Just a path inside the temporary directory; no file is written there.
    media.source = media.playable = home.path() + "/clip.mp4";
    media.duration = speech.end + 1;
    media.hasVideo = true;
    media.size = {1920, 1080};
    project.setMedia(media);
    // Attached last, so the setup calls above run without an undo stack.
    project.setUndoStack(&stack);
  }
};

// Delivers a mouse event synchronously: the widget has handled it when this returns. A move names
// no causing button, as Qt expects, and carries the held ones in buttons; a release passes
// NoButton there because nothing is held any more.
void send(QWidget* w, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// One drag step of a block's end edge: the edit, the strip's refresh on the
// next event-loop pass, the layer drawn again and the strip painted.
void RetimeDragToRepaint(benchmark::State& state) {
  Document doc;
  StillClock clock;
  CaptionTrack track(&clock);
  track.resize(900, CaptionTrack::stripHeight);
  track.show();
  track.setProject(&doc.project);
  // Lets the strip's pending refresh run, so that its blocks are there to be read below.
  QApplication::processEvents();
  CaptionTrackView* view = track.view();
  view->zoom(1.0, 12);
  const auto& block = view->blocks()[3];
  // Taken after the zoom with the view's own origin and scale, so that the press lands on the
  // block's end edge.
  const double x = CaptionTrackRules::x(block.end, view->origin(), view->scale());
  send(view, QEvent::MouseButtonPress, {x, 45}, Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    // Moves through x + 1 to x + 20 and then starts over at x + 1, so each move differs from the
    // one before while the block stays near its first length.
    send(view, QEvent::MouseMove, {x + 1 + (step++ % 20), 45}, Qt::LeftButton);
    // The refresh runs in this pass of the event loop, so it must come before the repaint, which
    // paints at once.
    QApplication::processEvents();
    view->repaint();
  }
  send(view, QEvent::MouseButtonRelease, {x, 45}, Qt::NoButton);
}
BENCHMARK(RetimeDragToRepaint)->Unit(benchmark::kMillisecond);

// Reference: the same retime edit and the derived read, without the strip.
void RetimeEditOnly(benchmark::State& state) {
  Document doc;
  const CaptionCue cue = doc.project.derived().cues[3];
  // The untouched words. Each pass restores them before retiming, so changes do not add up from
  // step to step.
  const QList<CaptionWord> words = doc.project.draft().words;
  int step = 0;
  for (auto _ : state) {
    // Runs from 0.02 s (step 0) to 0.40 s (step 19) past the cue's end, then starts again.
    const double end = cue.words.last().end + 0.02 * (1 + step++ % 20);
    doc.project.edit("Change Timing", QStringLiteral("track-1"), [&](CaptionDraft& d) {
      d.words = words;
      CaptionEdits::retime(cue, cue.words.first().start, end, d.words, 4000);
    });
    benchmark::DoNotOptimize(doc.project.derived().timeline.cues.size());
  }
}
BENCHMARK(RetimeEditOnly)->Unit(benchmark::kMillisecond);

// Makes the test file once in the system's temporary directory and reuses it in later runs. A
// missing file has size 0 and so is made. The path is returned even if ffmpeg fails; the
// benchmarks then report the error themselves.
QString hourOfAac() {
  const QString path = QDir::temp().filePath("tessik-bench-hour.m4a");
  if (QFileInfo(path).size() > 1000000) return path;
  BenchClips::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=3600,pan=stereo|c0=c0|c1=c0",
                         "-c:a", "aac", "-b:a", "128k", path});
  return path;
}

// The waveform of an hour of 48 kHz stereo AAC.
void WaveformOfAnHour(benchmark::State& state) {
  const QString path = hourOfAac();
  for (auto _ : state) {
    const auto wave = Waveform::load(path);
    // A waveform that is too short counts as a failure, so a partial load cannot pass for a fast
    // one.
    if (!wave || wave->levels.size() < 179000) state.SkipWithError("no waveform");
  }
}
BENCHMARK(WaveformOfAnHour)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reference: the ffmpeg program decoding the same audio to nothing.
void FfmpegDecodesTheHour(benchmark::State& state) {
  const QString path = hourOfAac();
  // Includes starting the ffmpeg program and waiting for it to exit, with decoding held to one
  // thread.
  for (auto _ : state)
    if (!BenchClips::runFfmpeg({"-threads", "1", "-i", path, "-map", "0:a:0", "-f", "null", "-"}))
      state.SkipWithError("ffmpeg failed");
}
BENCHMARK(FfmpegDecodesTheHour)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  BenchRecorder recorder;
  // The track is a widget and needs a QApplication. It exists just within this call, so widgets
  // must be made inside the benchmarks.
  runBenchmarks<QApplication>(argc, argv, &recorder);
  // Looked up by prefix because a fixed iteration count adds "/iterations:2" to the benchmark's
  // name.
  const double drag = recorder.time("RetimeDragToRepaint"), edit = recorder.time("RetimeEditOnly");
  const double wave = recorder.time("WaveformOfAnHour"), decode = recorder.time("FfmpegDecodesTheHour");
  std::printf("\n");
  if (drag > 0)
    std::printf("retime drag, 5,000 words, mouse move to repaint: %.2f ms (%.2f of the 8 ms budget; %.2fx the edit alone)\n",
                drag, drag / 8, edit > 0 ? drag / edit : 0.0);
  if (wave > 0 && decode > 0)
    std::printf("waveform of an hour of AAC: %.0f ms (%.2fx ffmpeg -f null decoding the same audio)\n", wave,
                wave / decode);
  return 0;
}
