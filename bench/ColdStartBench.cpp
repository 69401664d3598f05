// Cold start: from starting the program to its first drawn window, against a
// bare QApplication showing an empty window, each started afresh per run in a
// temporary home on the offscreen platform.
#include "BenchMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QProcessEnvironment environment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("XDG_RUNTIME_DIR", home);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TESSIK_QUIT_AFTER_FIRST_FRAME", "1");
  return env;
}

void start(benchmark::State& state, const char* program) {
  QTemporaryDir home;
  const QProcessEnvironment env = environment(home.path());
  for (auto _ : state) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(QString::fromUtf8(program), {});
    if (!process.waitForFinished(30'000) || process.exitCode() != 0) {
      state.SkipWithError("the program did not start and quit cleanly");
      return;
    }
    state.SetIterationTime(clock.nsecsElapsed() / 1e9);
  }
}

void Tessik(benchmark::State& state) { start(state, TESSIK_PROGRAM); }
void BareWindow(benchmark::State& state) { start(state, BARE_WINDOW_PROGRAM); }
BENCHMARK(Tessik)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}

int main(int argc, char** argv) {
  BenchRecorder recorder;
  runBenchmarks<QCoreApplication>(argc, argv, &recorder);
  const double tessik = recorder.time("Tessik/"), bare = recorder.time("BareWindow/");
  if (tessik > 0 && bare > 0)
    std::printf("\nCold start to the first drawn window: %.0f ms (goal under 1000 ms), %.2fx a bare QApplication window\n",
                tessik, tessik / bare);
  return 0;
}
