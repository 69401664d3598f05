#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>

// Runs the registered benchmarks inside an offscreen Qt application; the
// caller prints its ratio lines afterwards.
inline void runBenchmarks(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
