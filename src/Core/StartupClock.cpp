/*
 * Collects timed marks in one list while the environment variable is set, then prints and empties
 * it. The variable is looked up once, at the first call, so setting it later changes nothing.
 */
#include "Core/StartupClock.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

struct Mark {
  double milliseconds;
  // Only the pointer is kept, so the text must live until report(), as a string literal does.
  const char* step;
};

bool enabled() {
  static const bool on = qEnvironmentVariableIsSet("TESSIK_STARTUP_MARKS");
  return on;
}

std::vector<Mark>& marks() {
  static std::vector<Mark> list;
  return list;
}

// The system-wide monotonic clock, which the benchmark reads too before it
// starts the program.
double now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

}

void StartupClock::mark(const char* step) {
  if (enabled()) marks().push_back({now(), step});
}

void StartupClock::report() {
  if (!enabled()) return;
  for (const Mark& m : marks()) std::fprintf(stderr, "startup %.2f %s\n", m.milliseconds, m.step);
  std::fflush(stderr);
  marks().clear();
}
