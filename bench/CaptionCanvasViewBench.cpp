// The caption canvas's paint at view scale: a caption of two lines drawn again
// (the spoken word moved on) and an unchanged frame (the cached caption
// blitted), against the caption renderer's own draw of the same cue at the
// same scale in the same run.
#include "BenchClips.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QSize viewSize(960, 540);
double redrawMs = 0, blitMs = 0, rendererMs = 0;

struct Scene {
  QTemporaryDir dir;
  std::unique_ptr<CaptionProject> project;
  CaptionPlayback playback{std::make_shared<NullAudioOutput>()};
  std::unique_ptr<CaptionCanvasView> canvas;
  TimedCue cue;

  Scene() {
    // Sound only: the canvas paints the caption over black, nothing else.
    const QString sound = dir.filePath("tone.wav");
    BenchClips::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=12", sound});
    project = std::make_unique<CaptionProject>(sound, CaptionStyle(), TranscriptionOptions());
    project->setMedia(CaptionMedia{sound, sound, 12, false, true, {}, 30});
    project->edit("Transcribe", std::nullopt, [](CaptionDraft& d) {
      const QStringList texts{"Two", "lines", "of", "captions", "drawn", "again", "for", "each", "word"};
      for (int i = 0; i < texts.size(); ++i) {
        CaptionWord w;
        w.text = texts[i];
        w.start = 1 + i * 0.3;
        w.end = w.start + 0.25;
        d.words.append(w);
      }
      d.transcribed = true;
    });
    playback.attach(project.get());
    QElapsedTimer waited;
    waited.start();
    while ((!playback.hasItem() || playback.loading()) && waited.elapsed() < 20000) QCoreApplication::processEvents();
    canvas = std::make_unique<CaptionCanvasView>(&playback);
    canvas->resize(viewSize);
    canvas->setProject(project.get());
    canvas->show();
    cue = project->derived().timeline.cues.front();
  }
  // The player at t; the canvas paints the frame it shows there.
  void paintAt(double t, QImage& into) {
    playback.seek(t);
    canvas->frameTick(0);
    into.fill(Qt::black);
    canvas->render(&into);
  }
};

Scene* scene = nullptr;

// Two words apart: every paint draws the caption again (a per-word style).
void CanvasRedraw(benchmark::State& state) {
  QImage image(viewSize, QImage::Format_ARGB32_Premultiplied);
  const double a = scene->cue.words[0].start + 0.05, b = scene->cue.words[1].start + 0.05;
  int i = 0;
  const int before = scene->canvas->captionRenders();
  QElapsedTimer timer;
  timer.start();
  for (auto _ : state) scene->paintAt(++i % 2 ? a : b, image);
  redrawMs = timer.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["renders"] = scene->canvas->captionRenders() - before;
}

// The same word every time: the cached caption is only blitted.
void CanvasUnchanged(benchmark::State& state) {
  QImage image(viewSize, QImage::Format_ARGB32_Premultiplied);
  const double a = scene->cue.words[0].start + 0.05;
  scene->paintAt(a, image);
  const int before = scene->canvas->captionRenders();
  QElapsedTimer timer;
  timer.start();
  for (auto _ : state) scene->paintAt(a, image);
  blitMs = timer.nsecsElapsed() / 1e6 / double(state.iterations());
  state.counters["renders"] = scene->canvas->captionRenders() - before;
}

// The renderer alone: the same cue, the same two words, at the view's scale.
void RendererDraw(benchmark::State& state) {
  CaptionRenderer renderer(scene->project->draft().style, false);
  const QSizeF output = scene->project->outputSize();
  const QRectF video = scene->canvas->videoRect();
  QImage image(video.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  const double a = scene->cue.words[0].start + 0.05, b = scene->cue.words[1].start + 0.05;
  int i = 0;
  QElapsedTimer timer;
  timer.start();
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(video.width() / output.width(), video.width() / output.width());
    renderer.draw(scene->cue, ++i % 2 ? a : b, painter, output);
  }
  rendererMs = timer.nsecsElapsed() / 1e6 / double(state.iterations());
}

BENCHMARK(CanvasRedraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(CanvasUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(RendererDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Scene made;
  scene = &made;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("canvas caption redraw %.3f ms (goal under 3 ms); unchanged frame %.3f ms; renderer's own draw %.3f ms\n",
              redrawMs, blitMs, rendererMs);
  std::printf("canvas redraw / renderer draw: %.2f\n", rendererMs > 0 ? redrawMs / rendererMs : 0.0);
  std::printf("unchanged frame / canvas redraw: %.2f\n", redrawMs > 0 ? blitMs / redrawMs : 0.0);
  return 0;
}
