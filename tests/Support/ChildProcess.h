#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <sys/resource.h>

// Work run in a forked copy of the test process, under limits the test
// process itself must not take on.
namespace ChildProcess {

struct Limits {
  // RLIMIT_FSIZE with SIGXFSZ ignored: a write past it fails with EFBIG.
  std::optional<rlim_t> fileSize;
  // Gives up the capabilities that let root write into read-only folders.
  bool obeyPermissions = false;
};

// Gives up, for the calling thread only, the capabilities that let root write
// into read-only folders; the function returned gives them back.
std::function<void()> dropFileCapabilities();

// What work returned in the child ("exception: …" when it threw); fails the
// test when the child does not end within a minute.
QByteArray run(const std::function<QByteArray()>& work, const Limits& limits = {});

// A forked copy that goes on running: work tells the test what it needs, one
// line at a time, and is then killed by the test.
class Running {
public:
  using Say = std::function<void(const QByteArray& line)>;
  explicit Running(const std::function<void(const Say& say)>& work);
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  // The next line the child said; empty when it said nothing within a minute.
  QByteArray next();
  // SIGKILL, and waits until it is reaped.
  void kill();
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int channel_ = -1;
  QByteArray buffer_;
};

// The processes whose parent is pid.
QList<pid_t> childrenOf(pid_t pid);
// Waits (up to ten seconds) until no process has this pid or only a zombie does.
bool ended(pid_t pid);

}  // namespace ChildProcess
