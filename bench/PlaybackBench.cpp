// The preview player against bare libav decoding of the same clips in the same
// run: seek to frame shown at 1080p, play start, and frames dropped while
// playing 1080p60 and 4K30 clips in real time with the null sound output.
// TESSIK_PLAYBACK_SECONDS shortens the real-time plays (default 60).
#include "BenchClips.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// A view of about this size shows the picture.
const QSize viewBox(1280, 720);

struct Clip {
  QString path;
  QSizeF size;
  double fps = 30;
  double seconds = 10;
};

Clip seekClip, playClip60, playClip4k;
double seekMedian = 0, bareSeekMedian = 0, startMedian = 0, bareStartMedian = 0;
struct Play {
  std::int64_t shown = 0, dropped = 0;
  double worstDrift = 0;  // seconds between the clock and the picture shown
  double bareFps = 0;
};
Play play60, play4k;

bool makeClip(Clip& clip, const QString& path, int width, int height, int fps, double seconds) {
  clip = {path, QSizeF(width, height), double(fps), seconds};
  return BenchClips::runFfmpeg(
      {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(fps).arg(seconds),
       "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-c:v",
       "libx264", "-preset", "veryfast", "-g", QString::number(2 * fps), "-pix_fmt", "yuv420p", "-c:a", "aac",
       "-shortest", path});
}

std::unique_ptr<CaptionProject> document(const Clip& clip) {
  auto project = std::make_unique<CaptionProject>(clip.path, CaptionStyle(), TranscriptionOptions());
  project->setMedia(CaptionMedia{clip.path, clip.path, clip.seconds, true, true, clip.size, clip.fps});
  return project;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class Done>
bool spin(Done done, double seconds = 20) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

std::vector<double> seekTargets(double seconds) {
  std::vector<double> targets;
  // Spread over the clip, between key frames, back and forth.
  for (int i = 0; i < 24; ++i) targets.push_back(std::fmod(i * 3.37 + 0.71, seconds - 0.5));
  return targets;
}

void SeekToFrameShown1080p(benchmark::State& state) {
  auto project = document(seekClip);
  CaptionPlayback playback(std::make_shared<NullAudioOutput>());
  playback.setRenderSize(viewBox);
  playback.attach(project.get());
  if (!spin([&] { return playback.hasItem() && !playback.loading(); })) return state.SkipWithError("no build");
  std::vector<double> latencies;
  for (auto _ : state) {
    for (double t : seekTargets(seekClip.seconds)) {
      QElapsedTimer timer;
      timer.start();
      playback.seek(t);
      const double frame = std::floor(t * seekClip.fps + 1e-9) / seekClip.fps;
      spin([&] {
        playback.frameAt(t);
        return playback.frameTime() && std::abs(*playback.frameTime() - frame) < 0.5 / seekClip.fps;
      });
      latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  seekMedian = median(latencies);
  state.counters["median_ms"] = seekMedian;
}

// The same positions, decoded from the key frame before each up to its frame, with nothing else.
void BareSeekToFrame1080p(benchmark::State& state) {
  std::vector<double> latencies;
  LibAv::Frame frame = LibAv::makeFrame();
  for (auto _ : state) {
    MediaDecoder decoder(seekClip.path, AVMEDIA_TYPE_VIDEO);
    for (double t : seekTargets(seekClip.seconds)) {
      QElapsedTimer timer;
      timer.start();
      const std::int64_t target = LibAv::ticksFromSeconds(std::floor(t * seekClip.fps + 1e-9) / seekClip.fps);
      decoder.seek(target);
      while (decoder.next(frame.get()) && decoder.frameTicks(frame.get()) + 1500 < target) {}
      benchmark::DoNotOptimize(frame->data[0]);
      latencies.push_back(timer.nsecsElapsed() / 1e6);
    }
  }
  bareSeekMedian = median(latencies);
  state.counters["median_ms"] = bareSeekMedian;
}

void PlayStart1080p(benchmark::State& state) {
  auto project = document(seekClip);
  std::vector<double> starts;
  for (auto _ : state) {
    CaptionPlayback playback(std::make_shared<NullAudioOutput>());
    playback.setRenderSize(viewBox);
    QElapsedTimer timer;
    timer.start();
    playback.attach(project.get());
    spin([&] { return playback.hasItem() && !playback.frameAt(0).isNull(); });
    playback.toggle();
    starts.push_back(timer.nsecsElapsed() / 1e6);
  }
  startMedian = median(starts);
  state.counters["median_ms"] = startMedian;
}

void BarePlayStart1080p(benchmark::State& state) {
  std::vector<double> starts;
  LibAv::Frame frame = LibAv::makeFrame();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    MediaDecoder video(seekClip.path, AVMEDIA_TYPE_VIDEO);
    MediaDecoder sound(seekClip.path, AVMEDIA_TYPE_AUDIO);
    video.next(frame.get());
    benchmark::DoNotOptimize(frame->data[0]);
    sound.next(frame.get());
    starts.push_back(timer.nsecsElapsed() / 1e6);
  }
  bareStartMedian = median(starts);
  state.counters["median_ms"] = bareStartMedian;
}

double playSeconds() {
  const double asked = qEnvironmentVariable("TESSIK_PLAYBACK_SECONDS").toDouble();
  return asked > 0 ? asked : 60;
}

double bareDecodeFps(const Clip& clip) {
  MediaDecoder decoder(clip.path, AVMEDIA_TYPE_VIDEO);
  LibAv::Frame frame = LibAv::makeFrame();
  QElapsedTimer timer;
  timer.start();
  std::int64_t frames = 0;
  while (decoder.next(frame.get())) ++frames;
  return frames / (timer.nsecsElapsed() / 1e9);
}

// Real time: a display of 60 frames a second asks for the picture at the clock.
void playFor(benchmark::State& state, const Clip& clip, Play& result) {
  for (auto _ : state) {
    auto project = document(clip);
    CaptionPlayback playback(std::make_shared<NullAudioOutput>());
    playback.setRenderSize(viewBox);
    playback.attach(project.get());
    if (!spin([&] { return playback.hasItem() && !playback.loading(); })) return state.SkipWithError("no build");
    playback.toggle();
    const double seconds = std::min(playSeconds(), clip.seconds - 0.5);
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 1;; ++tick) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(tick * 1e6 / 60)));
      QCoreApplication::processEvents();
      const double t = playback.currentTime();
      if (t >= seconds || !playback.isPlaying()) break;
      playback.frameAt(t);
      if (auto shown = playback.frameTime(); shown && tick > 30)
        result.worstDrift = std::max(result.worstDrift, t - *shown);
    }
    result.shown = playback.shownFrames();
    result.dropped = playback.droppedFrames();
  }
  result.bareFps = bareDecodeFps(clip);
  state.counters["shown"] = double(result.shown);
  state.counters["dropped"] = double(result.dropped);
}

void Play1080p60(benchmark::State& state) { playFor(state, playClip60, play60); }
void Play4K30(benchmark::State& state) { playFor(state, playClip4k, play4k); }

BENCHMARK(SeekToFrameShown1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BareSeekToFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(PlayStart1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BarePlayStart1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Play1080p60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Play4K30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double percent(const Play& p) { return p.shown + p.dropped ? 100.0 * double(p.dropped) / double(p.shown + p.dropped) : 0; }

}

int main(int argc, char** argv) {
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  QCoreApplication app(argc, argv);
  const double seconds = playSeconds() + 1;
  if (!makeClip(seekClip, dir.filePath("seek1080.mp4"), 1920, 1080, 30, 20) ||
      !makeClip(playClip60, dir.filePath("play1080p60.mp4"), 1920, 1080, 60, seconds) ||
      !makeClip(playClip4k, dir.filePath("play4k30.mp4"), 3840, 2160, 30, seconds)) {
    std::fprintf(stderr, "could not make the clips\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("seek to frame shown 1080p: median %.1f ms (goal under 100 ms); bare libav seek and decode %.1f ms\n",
              seekMedian, bareSeekMedian);
  std::printf("play start 1080p: median %.1f ms; bare libav open and first frames %.1f ms\n", startMedian, bareStartMedian);
  for (auto [name, p] : {std::pair{"1080p60", play60}, std::pair{"4K30", play4k}})
    std::printf("play %s: %lld shown, %lld dropped = %.3f %% (goal under 0.1 %%); worst picture lag %.1f ms; bare libav "
                "decode %.1f fps\n",
                name, (long long)p.shown, (long long)p.dropped, percent(p), p.worstDrift * 1000, p.bareFps);
  std::printf("seek player / bare libav: %.2f\n", bareSeekMedian > 0 ? seekMedian / bareSeekMedian : 0.0);
  std::printf("play start player / bare libav: %.2f\n", bareStartMedian > 0 ? startMedian / bareStartMedian : 0.0);
  std::printf("1080p60 dropped %%: %.3f; bare decode / real time: %.2f\n", percent(play60), play60.bareFps / 60);
  std::printf("4K30 dropped %%: %.3f; bare decode / real time: %.2f\n", percent(play4k), play4k.bareFps / 30);
  return 0;
}
