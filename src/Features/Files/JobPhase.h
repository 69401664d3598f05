#pragma once

// The state of one export job; compared, never stored.
enum class JobPhase {
  queued,
  running,
  done,      // the output file exists
  error,     // ended with a failure text
  canceled,  // stopped by the user; never shown as an error
};
