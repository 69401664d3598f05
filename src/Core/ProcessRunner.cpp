/*
 * Launches helper programs and delivers their output line by line. start() makes two pipes and a
 * detached reader thread, which forks the helper through Launch and then runs ProcessRun: a poll
 * loop that feeds one LineBuffer per pipe, reaps the process and enforces the deadlines. Lines
 * travel through ProcessLines to whoever calls next(), while terminate() on the ProcessHandle may
 * come from another thread, so signalling and reaping share the handle's lock. capture() collects
 * a whole run, and the registry of live handles lets terminateAll() reach them.
 */
#include "Core/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <future>
#include <sys/prctl.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

ProcessLaunchError::ProcessLaunchError(const QString& executable, int errorNumber)
    : TessikError(QStringLiteral("Tessik couldn't start %1 (%2).")
                      .arg(QFileInfo(executable).fileName(), QString::fromLocal8Bit(std::strerror(errorNumber)))),
      errorNumber_(errorNumber) {}

std::optional<ProcessLine> ProcessLines::next() {
  std::unique_lock guard(lock_);
  ready_.wait(guard, [this] { return !lines_.empty() || finished_; });
  // Lines still queued are handed out after finish() too, so the end shows up once the queue is
  // drained.
  if (lines_.empty()) return std::nullopt;
  ProcessLine line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

void ProcessLines::push(ProcessLine line) {
  {
    std::lock_guard guard(lock_);
    lines_.push_back(std::move(line));
  }
  ready_.notify_all();
}

void ProcessLines::finish() {
  {
    std::lock_guard guard(lock_);
    finished_ = true;
  }
  ready_.notify_all();
}

// The eventfd lets terminate() interrupt the reader's poll; it is nonblocking so that neither side
// can get stuck on it.
ProcessHandle::ProcessHandle(QString executable, QStringList arguments)
    : executable_(std::move(executable)), arguments_(std::move(arguments)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProcessHandle::~ProcessHandle() {
  if (wake_ >= 0) ::close(wake_);
}

void ProcessHandle::terminate() {
  std::lock_guard guard(lock_);
  cancelled_ = true;
  // The flag above is set even when there is nothing to signal yet: launched() looks at it and
  // sends the SIGTERM then.
  if (failure_ || !launched_ || reaped_) return;
  // The helper leads its own process group, so helpers it started go with it.
  // The pid stays ours until it is reaped, which happens under this lock.
  ::kill(-pid_, SIGTERM);
  // While a kill is pending, further calls keep the first deadline, so repeated cancels cannot put
  // the SIGKILL off.
  if (!killAt_) killAt_ = std::chrono::steady_clock::now() + ProcessRunner::killGrace;
  // The reader may be waiting without a timeout; waking it makes it work out a new one from
  // killAt_.
  if (wake_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }
}

bool ProcessHandle::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

std::optional<ProcessLaunchError> ProcessHandle::failure() const {
  std::lock_guard guard(lock_);
  return failure_;
}

bool ProcessHandle::isRunning() const {
  std::lock_guard guard(lock_);
  return launched_ && !reaped_;
}

// Holds the exit code or, when endedBySignal() is true, the signal's number: 15 alone could mean
// either.
int ProcessHandle::terminationStatus() const {
  std::lock_guard guard(lock_);
  return status_;
}

bool ProcessHandle::endedBySignal() const {
  std::lock_guard guard(lock_);
  return bySignal_;
}

bool ProcessHandle::timedOut() const {
  std::lock_guard guard(lock_);
  return timedOut_;
}

namespace {

std::mutex registryLock;
// Never destroyed: reader threads may still unregister while the process exits.
auto& registry = *new std::map<const ProcessHandle*, std::shared_ptr<ProcessHandle>>();

// The registry shares ownership, so a handle stays reachable for terminateAll() even if the caller
// of start() has dropped it.
void registerHandle(const std::shared_ptr<ProcessHandle>& handle) {
  std::lock_guard guard(registryLock);
  registry.emplace(handle.get(), handle);
}

void unregisterHandle(const ProcessHandle* handle) {
  std::lock_guard guard(registryLock);
  registry.erase(handle);
}

// The bytes of one pipe after its last line terminator.
class LineBuffer {
public:
  LineBuffer(bool isError, ProcessLines& lines) : isError_(isError), lines_(lines) {}

  // CR, LF and CRLF all end a line; the empty piece inside CRLF is dropped by emitLine.
  void append(const char* data, std::size_t size) {
    // What the buffer held holds no terminator: only the new bytes are searched.
    const qsizetype held = buffer_.size();
    buffer_.append(data, qsizetype(size));
    qsizetype from = 0;
    // With "ab" held and "c\nde" arriving, the scan starts at index 2, emits "abc" and keeps "de".
    for (qsizetype i = held; i < buffer_.size(); ++i) {
      const char c = buffer_.at(i);
      if (c == '\n' || c == '\r') {
        emitLine(from, i - from);
        from = i + 1;
      }
    }
    // The rest waits as raw bytes, so a UTF-8 character split between two reads is whole again
    // before it is decoded.
    buffer_.remove(0, from);
  }

  // For the end of the pipe, where the last line may have no terminator.
  void flush() {
    emitLine(0, buffer_.size());
    buffer_.clear();
  }

private:
  void emitLine(qsizetype from, qsizetype length) {
    if (length <= 0) return;
    // fromUtf8 turns every invalid sequence into U+FFFD.
    lines_.push(ProcessLine{QString::fromUtf8(buffer_.constData() + from, length), isError_});
  }

  const bool isError_;
  ProcessLines& lines_;
  QByteArray buffer_;
};

std::vector<std::string> environmentFor(const ProcessRunner::Environment& overrides) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // Set after the inherited entries and before the overrides: they replace what this process has,
  // and a caller can still replace them.
  merged["NO_COLOR"] = "1";
  merged["TERM"] = "dumb";
  for (auto it = overrides.begin(); it != overrides.end(); ++it)
    merged[it.key().toStdString()] = it.value().toStdString();
  std::vector<std::string> result;
  result.reserve(merged.size());
  for (const auto& [key, value] : merged) result.push_back(key + '=' + value);
  return result;
}

// The result points into the given strings, which must outlive it unchanged; the closing null is
// the end mark execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  result.reserve(strings.size() + 1);
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}

namespace {

// Everything a helper's launch needs, made before the fork: the child may
// only make async-signal-safe calls.
struct Launch {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> envp;
  std::string folder;
  int out = -1;
  int err = -1;

  // The child's pid, or the launch's error number.
  std::pair<pid_t, int> spawn() {
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(envp);
    int report[2];
    // Tells a launch from a failure: a successful exec closes the writing end, so the read below
    // gets 0 bytes, while a child that fails first writes its errno there.
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int e = errno;
      ::close(report[0]);
      ::close(report[1]);
      return {-1, e};
    }
    if (pid == 0) child(parent, report[1], argvPointers.data(), envPointers.data());
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // Nothing was reported, so the helper counts as started, and its pid must later be reaped by
    // the reader.
    if (n != ssize_t(sizeof childError)) return {pid, 0};
    // exec failed: the child has exited; reap it here, it was never launched.
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {-1, childError};
  }

  [[noreturn]] void child(pid_t parent, int report, char* const* argvPointers, char* const* envPointers) {
    // Ends the child with _exit, which skips the exit handlers and buffered output copied from the
    // parent.
    const auto failed = [report](int e) {
      [[maybe_unused]] const auto n = ::write(report, &e, sizeof e);
      ::_exit(127);
    };
    // Its own process group, so helpers it starts go with it on terminate().
    if (::setpgid(0, 0) != 0) failed(errno);
    // Dies with this program, also when it is killed; the parent check covers
    // a death between the fork and the prctl.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed(errno);
    if (::getppid() != parent) ::_exit(127);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction current {};
      if (::sigaction(s, nullptr, &current) != 0) continue;
      // Ignored signals stay ignored across exec, so the ones listed go back to their default
      // whatever this process does with them. A helper that inherited an ignored SIGTERM would not
      // react to terminate(). Other ignored signals are left ignored.
      const bool forced = s == SIGPIPE || s == SIGTERM || s == SIGINT || s == SIGHUP || s == SIGQUIT ||
                          s == SIGCHLD || s == SIGALRM || s == SIGUSR1 || s == SIGUSR2;
      if (forced || current.sa_handler != SIG_IGN) ::sigaction(s, &standard, nullptr);
    }
    // The signal mask survives exec as well; a signal blocked in the forking thread would stay
    // blocked in the helper.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0) failed(errno);
    // The copies made by dup2 lack the close-on-exec flag, so the standard streams stay open in
    // the helper while the original pipe ends close.
    if (::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) failed(errno);
    if (input > 2) ::close(input);
    // This comes before the exec, so a relative program path is looked up from the new folder.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) failed(errno);
    ::execve(program.c_str(), argvPointers, envPointers);
    failed(errno);
    ::_exit(127);
  }
};

}

// The reader of one helper run: both pipes, the process's end and the kill
// deadline are watched from one thread, and the stream ends after all three
// completion events.
struct ProcessRun {
  std::shared_ptr<ProcessHandle> handle;
  std::shared_ptr<ProcessLines> lines;
  // Reading ends of the two pipes, owned by this run; -1 once closed.
  int out = -1;
  int err = -1;
  // How long the helper may stay silent on both pipes before it is terminated; zero sets no limit.
  std::chrono::milliseconds quietLimit{0};

  static void failed(ProcessHandle& h, ProcessLaunchError error) {
    std::lock_guard guard(h.lock_);
    h.failure_ = std::move(error);
  }

  static void launched(ProcessHandle& h, pid_t pid) {
    std::lock_guard guard(h.lock_);
    h.pid_ = pid;
    h.launched_ = true;
    // A cancel that came while the helper was being launched.
    if (h.cancelled_) {
      ::kill(-pid, SIGTERM);
      h.killAt_ = std::chrono::steady_clock::now() + ProcessRunner::killGrace;
    }
  }

  static bool reapIfExited(ProcessHandle& h) {
    // Zeroed because waitid also returns 0 when nothing has exited yet; si_pid then stays 0 and
    // differs from the helper's pid.
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped so terminate() never signals a reused pid.
    if (::waitid(P_PID, id_t(h.pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      // Any other error means there is no child left to wait for. Falling through marks it reaped,
      // so the reader's loop can end.
      if (errno == EINTR) return false;
    } else if (info.si_pid != h.pid_) {
      return false;
    }
    // Reaping frees the pid, so it happens under the lock together with reaped_: terminate()
    // either signals a pid that is still ours or sees the flag and returns.
    std::lock_guard guard(h.lock_);
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(h.pid_, &status, 0);
    } while (r < 0 && errno == EINTR);
    h.reaped_ = true;
    if (r == h.pid_ && WIFEXITED(status)) {
      h.status_ = WEXITSTATUS(status);
    } else if (r == h.pid_ && WIFSIGNALED(status)) {
      h.status_ = WTERMSIG(status);
      h.bySignal_ = true;
    }
    return true;
  }

  void operator()() {
    ProcessHandle& h = *handle;
    LineBuffer outLines(false, *lines), errLines(true, *lines);
    // After a failed launch there is no process to wait for, but the loop still reads both pipes
    // to their end before it finishes the stream.
    bool reaped = !h.launched_;
    int pidfd = -1;
#ifdef SYS_pidfd_open
    // This descriptor becomes readable when the helper exits, so poll can wait for that. Where the
    // kernel refuses it, the value is -1 and the loop asks on each pass instead.
    if (!reaped) pidfd = int(::syscall(SYS_pidfd_open, h.pid_, 0));
#endif
    char chunk[65536];
    auto heard = std::chrono::steady_clock::now();
    // Neither event implies the other: a helper can close its pipes and run on, or exit while a
    // process it started still holds them open.
    while (out >= 0 || err >= 0 || !reaped) {
      std::vector<pollfd> fds;
      if (out >= 0) fds.push_back({out, POLLIN, 0});
      if (err >= 0) fds.push_back({err, POLLIN, 0});
      if (!reaped && pidfd >= 0) fds.push_back({pidfd, POLLIN, 0});
      if (h.wake_ >= 0) fds.push_back({h.wake_, POLLIN, 0});

      int timeout = -1;
      // With the pipes closed and no pidfd, nothing would wake poll at the helper's exit, so it is
      // checked every 20 ms.
      if (!reaped && pidfd < 0 && out < 0 && err < 0) timeout = 20;
      {
        std::lock_guard guard(h.lock_);
        if (h.killAt_ && !h.reaped_) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                *h.killAt_ - std::chrono::steady_clock::now()).count();
          // The conversion cuts fractions off, so one is added to avoid waking just short of the
          // deadline: 1999.6 ms left becomes 1999 and then 2000.
          const int ms = int(std::max<long long>(0, left)) + 1;
          timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
      }
      if (quietLimit.count() > 0 && !reaped) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              heard + quietLimit - std::chrono::steady_clock::now()).count();
        // The cap also keeps the value within an int: once heard lies a year ahead, the time left
        // is over 31 billion milliseconds. A wait cut short by it just starts another pass.
        const int ms = int(std::clamp<long long>(left, 0, 60000)) + 1;
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
      if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR) break;

      for (const pollfd& p : fds) {
        // Any event counts, not just POLLIN: a pipe whose writers are gone can report a hang-up
        // alone, and the read below then returns 0.
        if (!p.revents) continue;
        if (p.fd == out || p.fd == err) {
          const ssize_t n = ::read(p.fd, chunk, sizeof chunk);
          if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
          LineBuffer& buffer = p.fd == out ? outLines : errLines;
          if (n > 0) {
            heard = std::chrono::steady_clock::now();
            buffer.append(chunk, std::size_t(n));
          } else {
            // End of the pipe or a read error: hand over the unfinished last line, then stop
            // watching this end.
            buffer.flush();
            ::close(p.fd);
            (p.fd == out ? out : err) = -1;
          }
        } else if (p.fd == h.wake_) {
          // Reading resets the counter; otherwise the eventfd would stay readable and poll would
          // return at once on each pass.
          uint64_t count;
          [[maybe_unused]] const auto n = ::read(h.wake_, &count, sizeof count);
        }
      }

      if (!reaped && (pidfd < 0 || std::any_of(fds.begin(), fds.end(),
                                               [&](const pollfd& p) { return p.fd == pidfd && p.revents; })))
        reaped = reapIfExited(h);

      if (!reaped && quietLimit.count() > 0 && std::chrono::steady_clock::now() - heard >= quietLimit) {
        {
          std::lock_guard guard(h.lock_);
          h.timedOut_ = true;
        }
        // Called after the guard's scope has closed, because terminate() takes the same lock.
        h.terminate();
        // Keeps this branch from firing again on each pass while the helper shuts down; new output
        // sets the time back to the present.
        heard = std::chrono::steady_clock::now() + std::chrono::hours(24 * 365);
      }

      if (!reaped) {
        std::lock_guard guard(h.lock_);
        if (h.killAt_ && std::chrono::steady_clock::now() >= *h.killAt_) {
          ::kill(-h.pid_, SIGKILL);
          // Clearing the deadline keeps the SIGKILL from being repeated on each pass and lets poll
          // wait without this timeout again.
          h.killAt_.reset();
        }
      }
    }
    if (pidfd >= 0) ::close(pidfd);
    if (out >= 0) ::close(out);
    if (err >= 0) ::close(err);
    // Unregistered before the stream finishes, so whoever sees the end of the lines no longer
    // finds this run in runningCount().
    unregisterHandle(handle.get());
    lines->finish();
  }
};

namespace ProcessRunner {
namespace {

// Zero stands for no limit set; progressQuietLimit() then answers with one minute.
std::atomic<long long> quietLimitSet{0};

}

// Returns once the launch has succeeded or failed, so failure() is already settled for the caller.
// A failed launch is not thrown: it is stored in the handle, and the line stream simply ends.
Started start(const QString& executable, const QStringList& arguments, const Environment& environment,
              const std::optional<QString>& directory, std::chrono::milliseconds quietLimit) {
  auto handle = std::make_shared<ProcessHandle>(executable, arguments);
  auto lines = std::make_shared<ProcessLines>();

  // -1 marks an end that was never opened, so when the second pipe fails, just the first one's
  // ends are closed.
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Close-on-exec keeps one helper's pipe ends out of another helper launched at the same time.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    const int e = errno;
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      if (fd >= 0) ::close(fd);
    ProcessRun::failed(*handle, ProcessLaunchError(executable, e));
    lines->finish();
    return {handle, lines};
  }

  Launch launch;
  launch.program = QFile::encodeName(executable).toStdString();
  launch.argv.push_back(launch.program);
  for (const QString& a : arguments) launch.argv.push_back(a.toStdString());
  launch.envp = environmentFor(environment);
  if (directory) launch.folder = QFile::encodeName(*directory).toStdString();
  launch.out = outPipe[1];
  launch.err = errPipe[1];

  // Registered before the thread exists, so terminateAll() also reaches a helper still being
  // launched: its cancel is kept and acted on in launched().
  registerHandle(handle);
  std::promise<void> attempted;
  std::future<void> launchDone = attempted.get_future();
  // The reader thread launches the helper: a parent-death signal follows the
  // thread that forked, and this thread lives until the helper is reaped.
  std::thread([run = ProcessRun{handle, lines, outPipe[0], errPipe[0], quietLimit}, launch = std::move(launch),
               attempted = std::move(attempted), executable]() mutable {
    const auto [pid, error] = launch.spawn();
    // Our copies of the writing ends go now, so the reading ends see their end
    // once the helper (or, after a failed launch, nobody) holds them.
    ::close(launch.out);
    ::close(launch.err);
    if (error)
      ProcessRun::failed(*run.handle, ProcessLaunchError(executable, error));
    else
      ProcessRun::launched(*run.handle, pid);
    // Set after the outcome is stored in the handle and before the long read loop, since start()
    // is waiting for it.
    attempted.set_value();
    run();
  }).detach();
  launchDone.wait();
  return {handle, lines};
}

std::chrono::milliseconds progressQuietLimit() {
  const auto set = std::chrono::milliseconds(quietLimitSet.load());
  return set.count() > 0 ? set : std::chrono::milliseconds(60000);
}

void setProgressQuietLimit(std::chrono::milliseconds limit) { quietLimitSet = limit.count(); }

// Blocks until the line stream ends. A stop request and both limits work by terminating the
// helper, which lets the loop below run out, so the output gathered until then is returned too.
Captured capture(const QString& executable, const QStringList& arguments, const Environment& environment,
                 std::stop_token stop, std::chrono::milliseconds timeLimit, std::chrono::milliseconds quietLimit) {
  Started run = start(executable, arguments, environment, std::nullopt, quietLimit);
  // If the stop was requested before this point, the callback runs right here and the helper is
  // terminated at once.
  std::stop_callback onStop(stop, [handle = run.handle] { handle->terminate(); });
  std::atomic<bool> timedOut = false;
  std::jthread watchdog;
  if (timeLimit.count() > 0)
    watchdog = std::jthread([handle = run.handle, timeLimit, &timedOut](std::stop_token ended) {
      std::mutex lock;
      std::condition_variable_any wake;
      std::unique_lock guard(lock);
      // The predicate never holds, so the wait ends by time or by a stop request; the second test
      // tells the two apart.
      if (wake.wait_for(guard, ended, timeLimit, [] { return false; }) || ended.stop_requested()) return;
      timedOut = true;
      handle->terminate();
    });
  QStringList output, errors;
  while (auto line = run.lines->next()) (line->isError ? errors : output).append(line->text);
  // Joined before timedOut is read, because the watchdog writes to that local variable and may be
  // doing so right now.
  if (watchdog.joinable()) {
    watchdog.request_stop();
    watchdog.join();
  }

  Captured result;
  result.launchError = run.handle->failure();
  // -1 means there is no exit status: the launch failed, or the reader gave up before the helper
  // was reaped.
  result.status = result.launchError || run.handle->isRunning() ? -1 : run.handle->terminationStatus();
  result.output = output.join(QLatin1Char('\n'));
  result.errors = errors.join(QLatin1Char('\n'));
  result.timedOut = timedOut || run.handle->timedOut();
  return result;
}

// An absolute path starts with "/", so a file named "-i.wav" cannot be read as an option, and the
// path holds in any working directory.
QString fileArgument(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

void terminateAll() {
  // Copied so that registryLock is not held while the handles are locked and signalled; the shared
  // pointers keep each handle alive if its reader unregisters it meanwhile.
  std::vector<std::shared_ptr<ProcessHandle>> handles;
  {
    std::lock_guard guard(registryLock);
    for (const auto& [key, handle] : registry) handles.push_back(handle);
  }
  for (const auto& handle : handles) handle->terminate();
  // The extra second leaves the readers time to send SIGKILL after the grace period and reap; past
  // it the wait is given up.
  const auto deadline = std::chrono::steady_clock::now() + killGrace + std::chrono::seconds(1);
  while (runningCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Counts runs from just before their launch until their reader is done, so a helper that has
// exited still counts while a pipe is open.
std::size_t runningCount() {
  std::lock_guard guard(registryLock);
  return registry.size();
}

}
