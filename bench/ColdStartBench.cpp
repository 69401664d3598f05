// Cold start: from starting the program to its first drawn window, against a
// bare QApplication showing an empty window, each started afresh per round in
// a temporary home on the offscreen platform, taking turns. Both write the
// monotonic clock's time of their first paint; the program also writes the
// time of each step of its start, which gives the breakdown of what the first
// frame waits for. The program starts as on any later day (its introduction
// seen) and as at the very first start, in a new home, with the introduction.
#include "BenchRounds.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

double now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

QProcessEnvironment environment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("XDG_RUNTIME_DIR", home);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TESSIK_QUIT_AFTER_FIRST_FRAME", "1");
  env.insert("TESSIK_STARTUP_MARKS", "1");
  return env;
}

// One start: each step's time since the program was started, in order, and
// the whole run to its exit; empty when it failed.
struct Start {
  std::vector<std::pair<std::string, double>> steps;
  double exit = 0;
};

Start start(const char* program, const QProcessEnvironment& env) {
  QProcess process;
  process.setProcessEnvironment(env);
  const double began = now();
  process.start(QString::fromUtf8(program), {});
  Start run;
  if (!process.waitForFinished(30'000) || process.exitCode() != 0) return run;
  run.exit = now() - began;
  for (const QByteArray& line : process.readAllStandardError().split('\n')) {
    if (!line.startsWith("startup ")) continue;
    const QByteArray rest = line.mid(8);
    const qsizetype space = rest.indexOf(' ');
    run.steps.emplace_back(rest.mid(space + 1).toStdString(), rest.left(space).toDouble() - began);
  }
  return run;
}

double firstFrame(const Start& run) {
  for (const auto& [step, at] : run.steps)
    if (step == "first frame") return at;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = qEnvironmentVariableIntValue("ROUNDS") > 0 ? qEnvironmentVariableIntValue("ROUNDS") : 15;
  // One home for the later starts, whose introduction was seen; its first
  // round warms the caches and is left out of the figures.
  QTemporaryDir home;
  QDir(home.path()).mkpath(".config/Tessik");
  QFile conf(home.filePath(".config/Tessik/Tessik.conf"));
  if (!conf.open(QIODevice::WriteOnly) || conf.write("[General]\nonboardingShown=true\n") < 0) return 1;
  conf.close();
  const QProcessEnvironment env = environment(home.path());
  BenchRounds tessik, bare, ratio, firstStart, firstRatio, tessikExit, bareExit;
  std::vector<std::string> order;
  std::map<std::string, BenchRounds> steps;
  for (int round = 0; round <= rounds; ++round) {
    const Start b = start(BARE_WINDOW_PROGRAM, env);
    const Start t = start(TESSIK_PROGRAM, env);
    QTemporaryDir fresh;
    const Start f = start(TESSIK_PROGRAM, environment(fresh.path()));
    if (firstFrame(t) <= 0 || firstFrame(b) <= 0 || firstFrame(f) <= 0) {
      std::fprintf(stderr, "round %d: a program did not start, draw and quit cleanly\n", round);
      return 1;
    }
    if (round == 0) continue;
    tessik.add(firstFrame(t));
    bare.add(firstFrame(b));
    ratio.add(firstFrame(t) / firstFrame(b));
    firstStart.add(firstFrame(f));
    firstRatio.add(firstFrame(f) / firstFrame(b));
    tessikExit.add(t.exit);
    bareExit.add(b.exit);
    double before = 0;
    for (const auto& [step, at] : t.steps) {
      if (!steps.count(step)) order.push_back(step);
      steps[step].add(at - before);
      before = at;
    }
  }
  std::printf("What Tessik's first frame waits for at a later start, ms per step (median, range) over %d rounds:\n",
              rounds);
  const std::map<std::string, const char*> meaning{
      {"main", "loading the program and its libraries"},
      {"application", "the application object"},
      {"single instance", "claiming the single instance"},
      {"leftovers", "clearing caches and old work folders"},
      {"palette", "updates, the UI typeface (its font configuration read meanwhile), palette, motion, signals"},
      {"window", "building the window, its stores and pages"},
      {"shown", "showing the window"},
      {"first frame", "drawing the first frame"}};
  for (const std::string& step : order) {
    std::printf("  %-18s ", step.c_str());
    steps[step].print("%6.1f");
    const auto it = meaning.find(step);
    std::printf("  %s\n", it == meaning.end() ? "" : it->second);
  }
  // "<before>A<between>B<after>", each figure its median and range.
  const auto figures = [](const char* before, const BenchRounds& a, const char* between, const BenchRounds& b,
                           const char* format, const char* after) {
    std::printf("%s", before);
    a.print("%.1f");
    std::printf("%s", between);
    b.print(format);
    std::printf("%s\n", after);
  };
  figures("to the exit after the first frame: Tessik ", tessikExit, " ms, bare window ", bareExit, "%.1f", " ms");
  figures("\nfirst drawn window: Tessik ", tessik, " ms, bare QApplication window ", bare, "%.1f",
          " ms (goal under 1000 ms)");
  figures("first start, with the introduction: Tessik ", firstStart, " ms, ", firstRatio, "%.2f", "x the bare window");
  std::printf("Tessik / bare window to the first frame, per round: ");
  ratio.print("%.2f");
  std::printf("x (goal within 3x)\n");
  return 0;
}
