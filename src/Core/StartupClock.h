#pragma once

// Marks the steps of the application's start for the cold-start benchmark:
// with TESSIK_STARTUP_MARKS set, each mark is kept with the time of the
// system's monotonic clock, and report() writes them to standard error as
// lines "startup <milliseconds> <step>". Without it, marking costs nothing.
namespace StartupClock {

void mark(const char* step);
void report();

}
