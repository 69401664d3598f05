// The preview player against bare libav decoding of the same clips in the same
// run: seek to frame shown at 1080p on a proxy the media loader made, play
// start, and frames dropped while playing 1080p60 and 4K30 clips in real time
// with the null sound output, alone and while a 4K burned-in export runs in the
// same process (whose speed is measured against its own run with nothing
// playing). Each play prints the machine's load beside its figures.
// TESSIK_PLAYBACK_SECONDS sets the real-time plays (default 60; the plays
// beside an export last at most 20 s), TESSIK_PLAYBACK_ROUNDS the rounds of
// plays beside the export (default 5).
#include "BenchClips.h"
#include "BenchSpeech.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Export/RenderedCaptions.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Media/CaptionMediaLoader.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Playback/NullAudioOutput.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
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
  bool sound = true;
};

Clip seekClip, startClip, playClip60, playClip4k, exportClip;
double seekMedian = 0, bareSeekMedian = 0, startMedian = 0, bareStartMedian = 0;
double seekSlow = 0, seekWorst = 0, bareSeekWorst = 0;  // share over 100 ms, worst ms
struct Play {
  std::int64_t shown = 0, dropped = 0;
  std::int64_t lateReader = 0;   // dropped unconverted: the reader was behind the clock
  std::int64_t lateDisplay = 0;  // passed over by a display tick that came late
  double worstDrift = 0;         // seconds between the clock and the picture shown
  double delayP99 = 0;           // ms from a display tick's time to its picture taken, 99th percentile
  double bareFps = 0;
  QByteArray load;  // the load average when the play ended
  double exportFps = 0;  // the export's own speed beside the play (plays beside an export)
};
Play play60, play4k;
// Each round's plays beside the export, and the export's speed alone around each.
struct Beside {
  std::vector<Play> plays;
  std::vector<double> alone;  // mean fps of the export alone just before and after each play
};
Beside beside60, beside4k;
double exportCores = 0;  // cores the export alone keeps busy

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
  project->setMedia(CaptionMedia{clip.path, clip.path, clip.seconds, true, clip.sound, clip.size, clip.fps});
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
  seekSlow = double(std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms > 100; })) /
             double(std::max<std::size_t>(1, latencies.size()));
  seekWorst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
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
  bareSeekWorst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
  state.counters["median_ms"] = bareSeekMedian;
}

void PlayStart1080p(benchmark::State& state) {
  auto project = document(startClip);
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
    MediaDecoder video(startClip.path, AVMEDIA_TYPE_VIDEO);
    MediaDecoder sound(startClip.path, AVMEDIA_TYPE_AUDIO);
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

double besideExportSeconds() { return std::min(playSeconds(), 20.0); }

double bareDecodeFps(const Clip& clip) {
  MediaDecoder decoder(clip.path, AVMEDIA_TYPE_VIDEO);
  LibAv::Frame frame = LibAv::makeFrame();
  QElapsedTimer timer;
  timer.start();
  std::int64_t frames = 0;
  while (decoder.next(frame.get())) ++frames;
  return frames / (timer.nsecsElapsed() / 1e9);
}

QByteArray loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return "?";
  return file.readLine().simplified().split(' ').mid(0, 3).join(' ');
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// Real time: a display of 60 frames a second asks for the picture at the clock.
Play playOnce(const Clip& clip, double seconds) {
  Play result;
  auto project = document(clip);
  CaptionPlayback playback(std::make_shared<NullAudioOutput>());
  playback.setRenderSize(viewBox);
  playback.attach(project.get());
  if (!spin([&] { return playback.hasItem() && !playback.loading(); })) return result;
  playback.toggle();
  seconds = std::min(seconds, clip.seconds - 0.5);
  std::vector<double> delays;
  const auto start = std::chrono::steady_clock::now();
  for (int tick = 1;; ++tick) {
    const auto due = start + std::chrono::microseconds(std::int64_t(tick * 1e6 / 60));
    std::this_thread::sleep_until(due);
    QCoreApplication::processEvents();
    const double t = playback.currentTime();
    if (t >= seconds || !playback.isPlaying()) break;
    const std::optional<double> before = playback.frameTime();
    const std::int64_t droppedBefore = playback.droppedFrames();
    playback.frameAt(t);
    delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count());
    if (const std::int64_t dropped = playback.droppedFrames() - droppedBefore; dropped > 0)
      (playback.frameTime() == before ? result.lateReader : result.lateDisplay) += dropped;
    if (auto shown = playback.frameTime(); shown && tick > 30)
      result.worstDrift = std::max(result.worstDrift, t - *shown);
  }
  result.shown = playback.shownFrames();
  result.dropped = playback.droppedFrames();
  result.delayP99 = percentile(delays, 0.99);
  result.load = loadAverage();
  return result;
}

void playFor(benchmark::State& state, const Clip& clip, Play& result) {
  for (auto _ : state) result = playOnce(clip, playSeconds());
  if (result.shown == 0) return state.SkipWithError("no play");
  result.bareFps = bareDecodeFps(clip);
  state.counters["shown"] = double(result.shown);
  state.counters["dropped"] = double(result.dropped);
}

void Play1080p60(benchmark::State& state) { playFor(state, playClip60, play60); }
void Play4K30(benchmark::State& state) { playFor(state, playClip4k, play4k); }

// A 4K burned-in export with animated captions, over and over on a thread of
// the caller's priority (the store's export thread), until stopped; counts
// the frames it wrote.
class ExportRunning {
public:
  explicit ExportRunning(const QString& output)
      : thread_([this, output](std::stop_token stop) {
          const CaptionStyle& style = CaptionPreset::builtIn()[3].style;
          BenchSpeech::Shape shape;
          shape.words = int(exportClip.seconds * 3);
          const CaptionTimeline timeline =
              CaptionTimeline::make(BenchSpeech::make(shape).words, style, TimeMap(exportClip.seconds, {}));
          const CaptionMedia media{exportClip.path, exportClip.path, exportClip.seconds, true, true, exportClip.size, 30};
          const CaptionComposition composition =
              CaptionComposition::make(media, std::vector<std::pair<double, double>>{{0, exportClip.seconds}});
          const FrameCaptions captions = renderedCaptions(timeline, style);
          while (!stop.stop_requested()) {
            QFile::remove(output);
            try {
              CaptionExporter::encode(output, composition, captions, VideoContainer::mp4, VideoCodec::h264,
                                      std::int64_t(0.09 * 30 * 3840 * 2160), 192000, exportClip.seconds,
                                      [this](double) { ++frames_; }, stop);
            } catch (const Cancelled&) {
            }
          }
        }) {}

  std::int64_t frames() const { return frames_; }

private:
  std::atomic<std::int64_t> frames_{0};
  std::jthread thread_;  // last: stopped and joined first
};

// Frames per second the running export writes while body runs.
template <class Body>
double exportFpsDuring(const ExportRunning& running, Body body) {
  const std::int64_t before = running.frames();
  const auto start = std::chrono::steady_clock::now();
  body();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(running.frames() - before) / seconds;
}

int besideRounds() {
  const int asked = qEnvironmentVariableIntValue("TESSIK_PLAYBACK_ROUNDS");
  return asked > 0 ? asked : 5;
}

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Rounds of: the export alone, a 1080p60 play beside it, the export alone, a
// 4K30 play beside it; then the export alone once more. Each play's export
// speed is held to the mean of the export alone just before and after it, so
// a machine whose speed drifts over the minutes compares like with like.
void PlayWhileExporting4K(benchmark::State& state) {
  for (auto _ : state) {
    beside60 = {};
    beside4k = {};
    ExportRunning running(QDir(QFileInfo(exportClip.path).path()).filePath("exported.mp4"));
    // Past its first frames: the decoder and the encoder are under way.
    spin([&] { return running.frames() > 30; }, 120);
    const double seconds = besideExportSeconds();
    double cpu = 0, wall = 0;
    const auto alone = [&] {
      const double before = processCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      const double fps = exportFpsDuring(running, [&] { spin([] { return false; }, seconds); });
      cpu += processCpuSeconds() - before;
      wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return fps;
    };
    double last = alone();
    for (int round = 0; round < besideRounds(); ++round)
      for (auto [clip, into] : {std::pair{&playClip60, &beside60}, std::pair{&playClip4k, &beside4k}}) {
        Play play;
        play.exportFps = exportFpsDuring(running, [&] { play = playOnce(*clip, seconds); });
        const double next = alone();
        into->plays.push_back(play);
        into->alone.push_back((last + next) / 2);
        last = next;
      }
    exportCores = wall > 0 ? cpu / wall : 0;
  }
  for (const Beside* b : {&beside60, &beside4k})
    for (const Play& play : b->plays)
      if (play.shown == 0) return state.SkipWithError("no play");
  state.counters["export_cores"] = exportCores;
}

BENCHMARK(SeekToFrameShown1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BareSeekToFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(PlayStart1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BarePlayStart1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(Play1080p60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Play4K30)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PlayWhileExporting4K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double percent(const Play& p) { return p.shown + p.dropped ? 100.0 * double(p.dropped) / double(p.shown + p.dropped) : 0; }

// A 1080p30 camera file the player cannot play as it is (a bare MPEG-4 stream
// has no length to play by): the media loader makes its proxy, as it does for
// a user's file.
bool makeProxyClip(Clip& clip, const QString& folder) {
  const QString raw = QDir(folder).filePath("camera1080.m4v");
  if (!BenchClips::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-c:v", "mpeg4",
                              "-q:v", "3", "-f", "m4v", raw}))
    return false;
  try {
    const CaptionMedia media = CaptionMediaLoader::load(raw, CaptionMediaLoader::cacheDirectory(QUuid::createUuid()));
    if (media.playable == raw) return false;
    clip = {media.playable, media.size, media.frameRate, media.duration, false};
    return true;
  } catch (...) {
    return false;
  }
}

void printPlay(const char* name, const Play& p) {
  std::printf("play %s: %lld shown, %lld dropped = %.3f %% (%lld unconverted behind the clock, %lld passed over by a "
              "late display tick); worst picture lag %.1f ms; display tick delay p99 %.1f ms; load %s\n",
              name, (long long)p.shown, (long long)p.dropped, percent(p), (long long)p.lateReader,
              (long long)p.lateDisplay, p.worstDrift * 1000, p.delayP99, p.load.constData());
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir;
  qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
  qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The export beside the plays draws its captions with the application's
  // fonts, registered on this thread first as the application does.
  QGuiApplication app(argc, argv);
  CaptionFonts::registration();
  const double seconds = playSeconds() + 1;
  if (!makeProxyClip(seekClip, dir.path()) || !makeClip(startClip, dir.filePath("start1080.mp4"), 1920, 1080, 30, 5) ||
      !makeClip(playClip60, dir.filePath("play1080p60.mp4"), 1920, 1080, 60, seconds) ||
      !makeClip(playClip4k, dir.filePath("play4k30.mp4"), 3840, 2160, 30, seconds) ||
      !makeClip(exportClip, dir.filePath("export4k30.mp4"), 3840, 2160, 30, 6)) {
    std::fprintf(stderr, "could not make the clips\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("seek to frame shown 1080p, on the loader's proxy: median %.1f ms, worst %.1f ms, %.0f %% over 100 ms "
              "(goal: median under 100 ms); bare libav seek and decode on it: median %.1f ms, worst %.1f ms\n",
              seekMedian, seekWorst, seekSlow * 100, bareSeekMedian, bareSeekWorst);
  std::printf("play start 1080p: median %.1f ms; bare libav open and first frames %.1f ms\n", startMedian, bareStartMedian);
  printPlay("1080p60", play60);
  printPlay("4K30", play4k);
  for (const auto& [name, b] : {std::pair{"1080p60", &beside60}, std::pair{"4K30", &beside4k}})
    for (std::size_t i = 0; i < b->plays.size(); ++i) {
      printPlay(qPrintable(QStringLiteral("%1 beside a 4K export, round %2").arg(QString::fromUtf8(name)).arg(i + 1)),
                b->plays[i]);
      std::printf("  4K export: %.1f fps beside it, %.1f alone around it\n", b->plays[i].exportFps, b->alone[i]);
    }
  std::printf("4K export alone keeps %.1f of %d cores busy\n", exportCores, QThread::idealThreadCount());
  std::printf("seek player / bare libav: %.2f\n", bareSeekMedian > 0 ? seekMedian / bareSeekMedian : 0.0);
  std::printf("play start player / bare libav: %.2f\n", bareStartMedian > 0 ? startMedian / bareStartMedian : 0.0);
  std::printf("1080p60 dropped %%: %.3f (goal under 0.1 %%) at load %s; bare decode / real time: %.2f\n", percent(play60),
              play60.load.constData(), play60.bareFps / 60);
  std::printf("4K30 dropped %%: %.3f (goal under 0.1 %%) at load %s; bare decode / real time: %.2f\n", percent(play4k),
              play4k.load.constData(), play4k.bareFps / 30);
  for (const auto& [name, b] : {std::pair{"1080p60", &beside60}, std::pair{"4K30", &beside4k}}) {
    std::vector<double> speeds, delays;
    double worstDropped = 0;
    for (std::size_t i = 0; i < b->plays.size(); ++i) {
      speeds.push_back(b->alone[i] > 0 ? b->plays[i].exportFps / b->alone[i] : 0);
      delays.push_back(b->plays[i].delayP99);
      worstDropped = std::max(worstDropped, percent(b->plays[i]));
    }
    if (speeds.empty()) continue;
    const auto [fewest, most] = std::minmax_element(speeds.begin(), speeds.end());
    const auto [shortest, longest] = std::minmax_element(delays.begin(), delays.end());
    std::printf("%s beside a 4K export, %zu rounds: dropped %% at worst %.3f (goal under 0.5 %%), display tick delay "
                "p99 median %.1f ms (%.1f-%.1f; goal under 16 ms), export speed / alone median %.3f (%.3f-%.3f; goal "
                "above 0.95) at load %s\n",
                name, speeds.size(), worstDropped, median(delays), *shortest, *longest, median(speeds), *fewest, *most,
                b->plays.back().load.constData());
  }
  return 0;
}
