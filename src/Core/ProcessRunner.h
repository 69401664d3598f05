#pragma once

#include "Core/Errors.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <sys/types.h>

// One line of a helper's output, without its terminator; never empty.
struct ProcessLine {
  QString text;
  bool isError = false;  // from the standard error stream

  bool operator==(const ProcessLine&) const = default;
};

// A helper that could not be started (missing, not executable, refused).
class ProcessLaunchError : public TessikError {
public:
  ProcessLaunchError(const QString& executable, int errorNumber);
  int errorNumber() const noexcept { return errorNumber_; }

private:
  int errorNumber_;
};

// The lines of one helper run, in arrival order, buffered without limit. The
// stream ends once both pipes reached their end and the process has been
// reaped (or failed to launch), so the exit status is known right after.
class ProcessLines {
public:
  // Blocks until a line arrives; no value once the stream has ended.
  std::optional<ProcessLine> next();

  // Producer side, used by the runner.
  void push(ProcessLine line);
  void finish();

private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<ProcessLine> lines_;
  bool finished_ = false;
};

// One launched helper, shared by the runner, the caller and the registry.
class ProcessHandle {
public:
  ProcessHandle(QString executable, QStringList arguments);
  ~ProcessHandle();
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  // Asks the helper to stop: SIGTERM to its process group, then SIGKILL once the
  // grace period has passed while it still runs. Any thread, any number of
  // times, before or after the helper ended.
  void terminate();

  bool isCancelled() const;
  // The launch error; none after a successful launch.
  std::optional<ProcessLaunchError> failure() const;
  // True from the launch until the process has been reaped.
  bool isRunning() const;
  // The exit code, or the signal number when a signal ended the process;
  // -1 before it ended or when it never started.
  int terminationStatus() const;
  bool endedBySignal() const;
  // Terminated because it wrote nothing for longer than its quiet limit.
  bool timedOut() const;

  const QString& executable() const { return executable_; }
  const QStringList& arguments() const { return arguments_; }

private:
  friend struct ProcessRun;

  const QString executable_;
  const QStringList arguments_;
  mutable std::mutex lock_;
  bool cancelled_ = false;
  std::optional<ProcessLaunchError> failure_;
  pid_t pid_ = -1;
  bool launched_ = false;
  bool reaped_ = false;
  int status_ = -1;
  bool bySignal_ = false;
  bool timedOut_ = false;
  int wake_ = -1;  // eventfd that tells the reader thread a terminate request arrived
  std::optional<std::chrono::steady_clock::time_point> killAt_;
};

// The only way helper programs are run: by argument vector, never through a
// shell. A helper's exit status is judged by its caller; nothing here throws.
namespace ProcessRunner {

using Environment = QMap<QString, QString>;

// How long a helper has after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds killGrace{2000};
// How long an ffmpeg pass that reports its progress (-progress) may go
// without a line before it counts as hung on its input.
// A minute unless a test set a shorter one.
std::chrono::milliseconds progressQuietLimit();
// Sets progressQuietLimit() for the whole process; zero restores the minute.
void setProgressQuietLimit(std::chrono::milliseconds limit);

struct Started {
  std::shared_ptr<ProcessHandle> handle;
  std::shared_ptr<ProcessLines> lines;
};

// Launches executable with arguments. environment entries go over the inherited
// environment (which gets NO_COLOR=1 and TERM=dumb); directory is the child's
// working folder. Standard input is the null device. Returns after the launch
// was attempted; a failed launch leaves the error in handle->failure() and
// gives a stream that ends without lines. A nonzero quietLimit terminates a
// helper that writes no line for that long (one that reports its progress
// and then hangs on a file that never answers).
Started start(const QString& executable, const QStringList& arguments, const Environment& environment = {},
              const std::optional<QString>& directory = std::nullopt, std::chrono::milliseconds quietLimit = {});

struct Captured {
  int status = -1;  // -1 when the launch failed
  QString output;   // standard output lines joined with "\n"
  QString errors;   // standard error lines joined with "\n"
  std::optional<ProcessLaunchError> launchError;
  bool timedOut = false;  // terminated because it ran past its time limit
};

// Runs a helper to its end. A stop request terminates the helper; the result
// still comes back after it ended, with what it wrote and its status. Callers
// check for the stop themselves. A helper still running after a nonzero
// timeLimit, or silent for longer than a nonzero quietLimit, is terminated as
// by a stop and reported as timedOut.
Captured capture(const QString& executable, const QStringList& arguments, const Environment& environment = {},
                 std::stop_token stop = {}, std::chrono::milliseconds timeLimit = {},
                 std::chrono::milliseconds quietLimit = {});

// A file on this computer as a helper's argument: its absolute path, so that a
// name such as "-clip.mp4" or "concat:clip.mp4" is never read as an option or
// an ffmpeg protocol.
QString fileArgument(const QString& path);

// Terminates every registered helper and waits (a bounded time) for them to end.
// Called once at quit, before the work folders are removed.
void terminateAll();

// Helpers launched (or being launched) whose run has not completed.
std::size_t runningCount();

}
