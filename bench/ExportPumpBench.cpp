// The burned-in export with animated captions, against the ffmpeg program in
// the same run: a plain transcode with the exporter's own encoder settings,
// and ffmpeg burning the project's ASS of the same document with its ass
// filter; and against the same export with no captions, its ceiling. Three
// presets (karaoke-pop and bold-highlight animate every word, clean only
// fades) at 1080p landscape, 1080 x 1920 portrait and 4K. Equal work: every
// pass is a process of its own (the export is this program run with
// --export), so each pays its process start, and ffmpeg runs at the nice
// value the export's threads take. The four passes of a preset take turns,
// seven rounds (ROUNDS), so a busy machine hurts all sides alike; each round
// gives the burn-in's ratio to each other pass, and the last lines print the
// median of those ratios with their range. Each pass's CPU time, the kernel's
// part of it and its page faults (the kernel zeroes each page faulted in) are
// printed beside it. Then the peak memory of one 4K export and of ffmpeg's
// transcode.
#include "BenchClips.h"
#include "Core/Places.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Export/RenderedCaptions.h"
#include "Features/Captions/Export/SubtitleWriter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Shape {
  const char* name;
  QSize size;
  double seconds;
};
const Shape shapes[] = {{"1080p", {1920, 1080}, 10}, {"portrait", {1080, 1920}, 10}, {"4K", {3840, 2160}, 6}};
const char* const presets[] = {"karaoke-pop", "bold-highlight", "clean"};

QTemporaryDir* dir;
std::map<std::string, double> fps;     // median run of each pass
std::map<std::string, double> cpu;     // CPU seconds per frame of the median run
std::map<std::string, double> kernel;  // the kernel's CPU seconds per frame, median of the runs
std::map<std::string, double> faults;  // page faults per frame, median of the runs
// The burn-in's speed over another pass's, one per round: "transcode/1080p/clean", ...
std::map<std::string, std::vector<double>> ratios;

const CaptionStyle& presetStyle(const QString& id) {
  for (const CaptionPreset& p : CaptionPreset::builtIn())
    if (p.id == id) return p.style;
  std::fprintf(stderr, "no preset %s\n", qPrintable(id));
  std::abort();
}

// Speech at about three words a second with a pause now and then, so cues
// change every second or two and every word is spoken in turn.
CaptionTimeline speech(const CaptionStyle& style, double seconds) {
  const QStringList texts =
      QString("so today we are going to look at how captions come alive on every frame of a video and why "
              "it matters that they stay sharp readable and quick").split(u' ');
  QList<CaptionWord> words;
  double t = 0.1;
  for (int i = 0; t + 0.3 < seconds; ++i) {
    CaptionWord w;
    w.text = texts[i % texts.size()];
    w.start = t;
    w.end = t + 0.3;
    words.append(w);
    t += (i % 11 == 10) ? 0.8 : 0.34;
  }
  return CaptionTimeline::make(words, style, TimeMap(seconds, {{0, seconds}}));
}

QString clipOf(const Shape& s) { return dir->filePath(QStringLiteral("clip-%1.mp4").arg(s.name)); }

std::int64_t bitrateOf(const Shape& s) { return std::int64_t(0.09 * 30 * s.size.width() * s.size.height()); }

CaptionComposition wholeClip(const Shape& s, const QString& clip) {
  const CaptionMedia media{clip, clip, s.seconds, true, true, QSizeF(s.size), 30};
  return CaptionComposition::make(media, std::vector<std::pair<double, double>>{{0, s.seconds}});
}

// The exporter's encoder settings (MediaWriter) as ffmpeg options.
QStringList encoderOptions(const Shape& s) {
  return {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-g", "60", "-b:v",
          QString::number(bitrateOf(s)), "-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-color_trc", "bt709",
          "-colorspace", "bt709", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2", "-movflags", "+faststart"};
}

QString assOf(const Shape& s, const QString& preset) {
  const QString path = dir->filePath(QStringLiteral("%1-%2.ass").arg(s.name, preset));
  if (!QFile::exists(path)) {
    QFile file(path);
    const CaptionStyle& style = presetStyle(preset);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(SubtitleWriter::ass(speech(style, s.seconds), style, QSizeF(s.size)).toUtf8()) < 0)
      std::abort();
  }
  return path;
}

struct Took {
  double wall = 0;    // seconds; 0 when the pass failed
  double cpu = 0;     // seconds of the process, user and kernel
  double kernel = 0;  // seconds of it in the kernel
  double faults = 0;  // pages faulted in
};

// One pass as a process; its figures are those of the child it waited for.
Took timedProcess(const QString& program, const QStringList& arguments, bool lowered) {
  const auto children = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage;
  };
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  QProcess process;
  if (lowered)
    process.setChildProcessModifier([] { setpriority(PRIO_PROCESS, 0, CaptionExporter::exportNiceSteps); });
  const rusage before = children();
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  const double wall = timer.nsecsElapsed() / 1e9;
  const rusage after = children();
  const double kernel = seconds(after.ru_stime) - seconds(before.ru_stime);
  return {wall, seconds(after.ru_utime) - seconds(before.ru_utime) + kernel, kernel,
          double(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt)};
}

Took ffmpegPass(const QStringList& arguments) {
  return timedProcess(ToolPaths::ffmpeg().value_or(QStringLiteral("ffmpeg")),
                      QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + arguments, true);
}

// This program's --export in a process of its own: the exporter lowers its own threads.
Took exportPass(const Shape& s, const QString& preset, const QString& out) {
  return timedProcess(QCoreApplication::applicationFilePath(), {"--export", s.name, preset, clipOf(s), out}, false);
}

template <class Value>
Value medianOf(std::vector<Value> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Took median(std::vector<Took> runs) {
  if (runs.empty()) return {};
  std::sort(runs.begin(), runs.end(), [](const Took& a, const Took& b) { return a.wall < b.wall; });
  return runs[runs.size() / 2];
}

void exportWith(const Shape& s, const FrameCaptions& captions, const QString& clip, const QString& out) {
  QFile::remove(out);
  CaptionExporter::encode(out, wholeClip(s, clip), captions, VideoContainer::mp4, VideoCodec::h264, bitrateOf(s),
                          192000, s.seconds, {});
}

// "none" exports with no captions (empty FrameCaptions): the export decodes,
// converts and encodes alone.
void burnIn(const Shape& s, const QString& preset, const QString& clip, const QString& out) {
  if (preset == QStringLiteral("none")) return exportWith(s, {}, clip, out);
  const CaptionStyle& style = presetStyle(preset);
  exportWith(s, renderedCaptions(speech(style, s.seconds), style), clip, out);
}

// One benchmark per shape and preset. Each iteration runs the four passes in
// turn, starting with a different one each time, so that a change in the
// machine's load between them weighs on all of them alike.
const char* const passNames[] = {"transcode/", "burn/", "bare/", "ass/"};
constexpr int burnPass = 1;

// Seven rounds; ROUNDS=N in the environment for more on a noisy machine.
int rounds() {
  const int asked = qEnvironmentVariableIntValue("ROUNDS");
  return asked > 0 ? asked : 7;
}

void registerPasses() {
  for (const Shape& s : shapes)
    for (const char* p : presets) {
      const QString preset = QString::fromLatin1(p);
      const std::string key = std::string(s.name) + "/" + p;
      const int frames = int(s.seconds * 30);
      auto body = [=](benchmark::State& state) {
        const QString fonts = Places::resourceFolderCandidate() + QStringLiteral("/Fonts/Captions");
        const QString filter = QStringLiteral("ass=filename=%1:fontsdir=%2").arg(assOf(s, preset), fonts);
        const std::function<Took()> passes[] = {
            [&] { return ffmpegPass(QStringList{"-i", clipOf(s)} + encoderOptions(s) + QStringList{dir->filePath("transcoded.mp4")}); },
            [&] { return exportPass(s, preset, dir->filePath("burned.mp4")); },
            [&] { return exportPass(s, QStringLiteral("none"), dir->filePath("bare.mp4")); },
            [&] {
              return ffmpegPass(QStringList{"-i", clipOf(s), "-vf", filter} + encoderOptions(s) +
                                QStringList{dir->filePath("ass.mp4")});
            }};
        constexpr int count = int(std::size(passes));
        std::vector<Took> runs[count];
        int round = 0;
        for (auto _ : state) {
          Took took[count];
          bool all = true;
          for (int k = 0; k < count; ++k) {
            const int i = (round + k) % count;
            took[i] = passes[i]();
            if (took[i].wall <= 0) {
              state.SkipWithError("a pass failed");
              all = false;
              continue;
            }
            runs[i].push_back(took[i]);
            // Every run, so the spread behind the medians shows.
            std::fprintf(stderr, "%s%s: %.1f fps, %.1f ms CPU per frame, %.2f ms of it in the kernel, %.0f faults per frame\n",
                         passNames[i], key.c_str(), frames / took[i].wall, took[i].cpu / frames * 1e3,
                         took[i].kernel / frames * 1e3, took[i].faults / frames);
          }
          // The burn-in against each other pass of the same round.
          if (all)
            for (int i = 0; i < count; ++i)
              if (i != burnPass) ratios[passNames[i] + key].push_back(took[i].wall / took[burnPass].wall);
          ++round;
        }
        for (int i = 0; i < count; ++i) {
          const std::string name = passNames[i] + key;
          const Took middle = median(runs[i]);
          fps[name] = middle.wall > 0 ? frames / middle.wall : 0;
          cpu[name] = middle.cpu / frames;
          std::vector<double> k, f;
          for (const Took& run : runs[i]) {
            k.push_back(run.kernel / frames);
            f.push_back(run.faults / frames);
          }
          kernel[name] = medianOf(k);
          faults[name] = medianOf(f);
          state.counters[std::string(passNames[i]).substr(0, std::strlen(passNames[i]) - 1) + "_fps"] = fps[name];
        }
      };
      benchmark::RegisterBenchmark(("Passes/" + key).c_str(), body)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(rounds());
    }
  const Shape& landscape = shapes[0];
  benchmark::RegisterBenchmark("Overlay/1080p/karaoke-pop", [=](benchmark::State& state) {
    const CaptionStyle& style = presetStyle(QStringLiteral("karaoke-pop"));
    const QString out = dir->filePath("overlay.mov");
    std::vector<double> runs;
    for (auto _ : state) {
      QFile::remove(out);
      QElapsedTimer timer;
      timer.start();
      CaptionExporter::writeOverlay(out, wholeClip(landscape, clipOf(landscape)),
                                    renderedCaptions(speech(style, landscape.seconds), style), landscape.seconds, {});
      runs.push_back(timer.nsecsElapsed() / 1e9);
    }
    const double middle = medianOf(runs);
    fps["overlay"] = middle > 0 ? landscape.seconds * 30 / middle : 0;
    state.counters["fps"] = fps["overlay"];
  })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// Each pass's burn-in, ffmpeg transcode, caption-less export and ffmpeg ass
// burn figures with the burn-in's ratios to them.
void table(const char* title, std::map<std::string, double>& values, double scale) {
  std::printf("\n%-24s %8s %8s %8s %8s %12s %12s %12s\n", title, "burn", "ffmpeg", "bare", "ass", "/ transcode",
              "/ bare", "/ ass burn");
  for (const Shape& s : shapes)
    for (const char* p : presets) {
      const std::string key = std::string(s.name) + "/" + p;
      const double burn = values["burn/" + key], plain = values["transcode/" + key], bare = values["bare/" + key],
                   ass = values["ass/" + key];
      if (burn <= 0) continue;
      std::printf("%-24s %8.1f %8.1f %8.1f %8.1f %12.2f %12.2f %12.2f\n", key.c_str(), burn * scale, plain * scale,
                  bare * scale, ass * scale, ratio(burn, plain), ratio(burn, bare), ratio(burn, ass));
    }
}

// Peak resident memory of a program run under /usr/bin/time -v, in MB; 0 when it cannot be measured.
double peakMegabytes(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("/usr/bin/time"), QStringList{"-v", program} + arguments);
  if (!process.waitForFinished(600000) || process.exitCode() != 0) return 0;
  const QRegularExpression line(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
  const auto match = line.match(QString::fromLocal8Bit(process.readAllStandardError()));
  return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

// The machine's CPU time so far from /proc/stat: all of it and the part a
// virtual machine's host took for others (steal).
struct CpuTicks {
  double total = 0, steal = 0;
};

CpuTicks cpuTicks() {
  QFile stat(QStringLiteral("/proc/stat"));
  CpuTicks ticks;
  if (!stat.open(QIODevice::ReadOnly)) return ticks;
  const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
  for (qsizetype i = 1; i < fields.size(); ++i) ticks.total += fields[i].toDouble();
  if (fields.size() > 8) ticks.steal = fields[8].toDouble();
  return ticks;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir temporary;
  dir = &temporary;
  // One export of a clip already made and nothing else, for measuring its memory
  // from outside (or profiling it): --export SHAPE PRESET CLIP OUTPUT (PRESET "none": no captions).
  if (argc == 6 && QByteArray(argv[1]) == "--export") {
    for (const Shape& s : shapes)
      if (QByteArray(argv[2]) == s.name) {
        burnIn(s, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
        return 0;
      }
    return 1;
  }
  for (const Shape& s : shapes)
    if (!BenchClips::makeClip(clipOf(s), s.size, s.seconds)) {
      std::fprintf(stderr, "could not make the %s clip\n", s.name);
      return 1;
    }
  registerPasses();
  const CpuTicks before = cpuTicks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const Shape& k = shapes[2];
  const double ours = peakMegabytes(QCoreApplication::applicationFilePath(),
                                    {"--export", k.name, "karaoke-pop", clipOf(k), dir->filePath("peak.mp4")});
  const QStringList transcode = QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", clipOf(k)} +
                                encoderOptions(k) + QStringList{dir->filePath("peak.mp4")};
  const double theirs = peakMegabytes(ToolPaths::ffmpeg().value_or(QStringLiteral("ffmpeg")), transcode);

  table("median run (fps)", fps, 1);
  table("CPU ms per frame", cpu, 1e3);
  table("kernel CPU ms per frame", kernel, 1e3);
  table("page faults per frame", faults, 1);
  if (fps["overlay"] > 0) std::printf("overlay 1080p karaoke-pop: %.1f fps\n", fps["overlay"]);
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  if (loadavg.open(QIODevice::ReadOnly))
    std::printf("load average at the end: %s\n", loadavg.readLine().trimmed().constData());
  const CpuTicks after = cpuTicks();
  if (after.total > before.total)
    std::printf("CPU time the host took for others (steal) during the run: %.0f %%\n",
                100 * (after.steal - before.steal) / (after.total - before.total));
  if (ours > 0 && theirs > 0)
    std::printf("peak memory, 4K karaoke-pop export: %.0f MB; ffmpeg transcode %.0f MB; difference %+.0f MB\n", ours,
                theirs, ours - theirs);
  // The kernel's share: what faulting memory in (zeroed pages) costs the burn-in against ffmpeg's transcode.
  for (const Shape& s : shapes)
    for (const char* p : presets) {
      const std::string key = std::string(s.name) + "/" + p;
      if (fps["burn/" + key] <= 0) continue;
      std::printf("burn-in %s kernel CPU / ffmpeg transcode's: %.2f (%.2f ms against %.2f ms per frame; goal under "
                  "1.2), page faults / ffmpeg's: %.2f\n",
                  key.c_str(), ratio(kernel["burn/" + key], kernel["transcode/" + key]), kernel["burn/" + key] * 1e3,
                  kernel["transcode/" + key] * 1e3, ratio(faults["burn/" + key], faults["transcode/" + key]));
    }
  // The burn-in's speed over each other pass, round by round: the median and the range.
  for (const Shape& s : shapes)
    for (const char* p : presets) {
      const std::string key = std::string(s.name) + "/" + p;
      if (fps["burn/" + key] <= 0) continue;
      std::printf("burn-in %s over %zu rounds:", key.c_str(), ratios["transcode/" + key].size());
      for (const auto& [pass, label] : {std::pair{"transcode/", "ffmpeg transcode"}, std::pair{"ass/", "ffmpeg ass burn"},
                                        std::pair{"bare/", "no captions"}}) {
        const std::vector<double>& r = ratios[pass + key];
        if (r.empty()) continue;
        std::printf("%s / %s %.2f (%.2f-%.2f)", pass == std::string("transcode/") ? "" : ",", label, medianOf(r),
                    *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
      }
      std::printf("\n");
    }
  return 0;
}
