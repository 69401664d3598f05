// whisper-cli's progress: "-pp" reports on its error stream and segment lines
// on its output, each read into a fraction the progress bar shows.
#include "Core/WhisperRunner.h"
#include "FuzzTarget.h"

#include <cmath>

TESSIK_FUZZ_TARGET(WhisperProgress) {
  Fuzz::Input input(data);
  const double duration = input.within(-1, 7200);
  for (const QString& line : QString::fromUtf8(input.rest()).split(u'\n')) {
    for (const std::optional<double> fraction :
         {WhisperRunner::progressFromReport(line), WhisperRunner::progressFromSegment(line, duration)}) {
      if (!fraction) continue;
      FUZZ_CHECK(std::isfinite(*fraction) && *fraction >= 0 && *fraction <= 1, "a progress outside 0...1");
    }
  }
}
