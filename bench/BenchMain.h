#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>

#include <map>
#include <string>
#include <vector>

// Prints the runs as the console does and keeps each one's time per iteration
// (in the benchmark's own unit) and counters for the closing ratio lines.
class BenchRecorder : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> times;
  std::map<std::string, std::map<std::string, double>> counters;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times[run.benchmark_name()] = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) counters[run.benchmark_name()][name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The time of the first run whose name starts with prefix; 0 when none ran.
  double time(const std::string& prefix) const {
    for (const auto& [name, value] : times)
      if (name.rfind(prefix, 0) == 0) return value;
    return 0;
  }

  // A counter of the first run whose name starts with prefix; 0 when none ran.
  double counter(const std::string& prefix, const std::string& counterName) const {
    for (const auto& [name, values] : counters)
      if (name.rfind(prefix, 0) == 0)
        if (const auto it = values.find(counterName); it != values.end()) return it->second;
    return 0;
  }
};

// Runs the registered benchmarks inside an Application (QCoreApplication,
// QGuiApplication, QApplication) on the offscreen platform, reporting through
// recorder if given; the caller prints its ratio lines afterwards.
template <class Application = QGuiApplication>
void runBenchmarks(int argc, char** argv, BenchRecorder* recorder = nullptr) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  Application app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (recorder)
    benchmark::RunSpecifiedBenchmarks(recorder);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
