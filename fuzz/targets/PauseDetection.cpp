// The silence detector's log: the first two bytes give the sound's length, the
// rest are its lines. Pauses lie inside the sound (in log order, which a
// garbled log may repeat), and the cuts made of them are ordered, apart and
// inside it too.
#include "Core/PauseDetection.h"
#include "FuzzTarget.h"

#include <cmath>

TESSIK_FUZZ_TARGET(PauseDetection) {
  Fuzz::Input input(data);
  const double duration = input.within(0, 600);
  const QStringList lines = QString::fromUtf8(input.rest()).split(u'\n');
  const QList<TimeRange> pauses = SilenceDetector::parse(lines, duration);
  for (const TimeRange& pause : pauses) {
    FUZZ_CHECK(std::isfinite(pause.start) && std::isfinite(pause.end), "a pause with an endless time");
    FUZZ_CHECK(pause.start >= 0 && pause.start < pause.end && pause.end <= duration, "a pause outside the sound");
  }
  double last = 0;
  for (const TimeRange& cut : SilenceDetector::cuts(pauses, 0.1, duration, {})) {
    FUZZ_CHECK(cut.start >= last && cut.start < cut.end && cut.end <= duration, "a cut out of order or outside the sound");
    last = cut.end;
  }
}
