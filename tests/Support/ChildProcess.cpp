/*
 * Forks the test process and reads what the child reports through a pipe. run() collects
 * everything until the child closes its end, then reaps it. Running takes one line at a time from
 * a child that stays alive until it is killed. Two helpers read /proc to find a process's children
 * and to wait for its end. In both kinds of fork each side closes the pipe end it does not use, as
 * the end of input shows only when no write end is left open.
 */
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <array>

#include <cerrno>
#include <csignal>
#include <exception>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {
namespace {

// A pipe may take only part of the bytes, so writing goes on from where it stopped. An interrupted
// call is repeated; any other error ends it silently, and the reader sees shorter output.
void writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += n;
  }
}

}

std::function<void()> dropFileCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  // Without a readable set there is nothing to change, and the function returned does nothing.
  if (::syscall(SYS_capget, &header, data) != 0) return [] {};
  // A copy, since the function returned outlives the local array.
  const auto before = std::to_array(data);
  // These three have numbers below 32, so their bits are all in the first of the two words. Only
  // the effective set is cleared; the permitted set keeps them, and that is what allows them to be
  // raised again.
  for (int c : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) data[0].effective &= ~(1u << c);
  ::syscall(SYS_capset, &header, data);
  return [before]() mutable {
    __user_cap_header_struct again{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &again, before.data());
  };
}

QByteArray run(const std::function<QByteArray()>& work, const Limits& limits) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    // Set after the fork, so the test process keeps its own limits. The limit concerns regular
    // files and not pipes, so the result can still be sent.
    if (limits.fileSize) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*limits.fileSize, *limits.fileSize};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The function that gives them back is dropped, so the child does without them until it exits.
    if (limits.obeyPermissions) dropFileCapabilities();
    QByteArray result;
    // An exception leaving this block would unwind into the child's copy of the test framework, so
    // it is sent back as text.
    try {
      result = work();
    } catch (const std::exception& e) {
      result = QByteArray("exception: ") + e.what();
    }
    // The child then leaves by _exit, which runs no exit handlers or static destructors and does
    // not flush output buffers copied from the parent.
    writeAll(channel[1], result);
    ::_exit(0);
  }
  ::close(channel[1]);
  QByteArray result;
  bool ended = false;
  for (;;) {
    pollfd p{channel[0], POLLIN, 0};
    // The minute counts for each wait, so it starts again with every chunk that arrives.
    const int ready = ::poll(&p, 1, 60000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[4096];
    const ssize_t n = ::read(channel[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the last write end was closed, the normal end of a child.
    if (n <= 0) {
      ended = true;
      break;
    }
    result.append(chunk, n);
  }
  ::close(channel[0]);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ADD_FAILURE() << "the child did not end";
  }
  int status = 0;
  // Reaps the child whether it exited or was killed, so no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

// If the pipe or the fork fails, pid_ stays or becomes -1, and kill() then does nothing.
Running::Running(const std::function<void(const Say& say)>& work) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(channel[0]);
    const int out = channel[1];
    work([out](const QByteArray& line) { writeAll(out, line + '\n'); });
    // pause() returns after a handled signal, hence the loop: the child must not run on into the
    // test's code.
    for (;;) ::pause();
  }
  ::close(channel[1]);
  channel_ = channel[0];
}

Running::~Running() {
  kill();
  if (channel_ >= 0) ::close(channel_);
}

// One read may bring several lines or part of one, so the rest stays in the buffer. After
// "one\ntwo\nth" this returns "one" and keeps "two\nth". The result is also empty when the child
// has closed its end.
QByteArray Running::next() {
  while (!buffer_.contains('\n')) {
    pollfd p{channel_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 60000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char chunk[4096];
    const ssize_t n = ::read(channel_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    buffer_.append(chunk, n);
  }
  const qsizetype end = buffer_.indexOf('\n');
  const QByteArray line = buffer_.left(end);
  buffer_.remove(0, end + 1);
  return line;
}

void Running::kill() {
  // Needed because kill(2) with -1 signals every process it may reach. Setting pid_ to -1 at the
  // end also makes the destructor's call harmless after an explicit one.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

QList<pid_t> childrenOf(pid_t pid) {
  QList<pid_t> found;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const pid_t candidate = pid_t(name.toInt(&number));
    // Skips names in /proc that are not numbers, such as "self".
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    // A process may end between the listing and this open; it is then left out.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid …": the name may hold spaces, so read after its last ')'.
    const QByteArray text = stat.readAll();
    // "12 (a b) S 7 ..." leaves "S 7 ...", so field 0 is the state and field 1 the parent.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toInt() == pid) found.append(candidate);
  }
  return found;
}

bool ended(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // A zombie has finished and only waits for its parent to reap it, so it counts as ended.
    if (text.mid(text.lastIndexOf(')') + 2, 1) == "Z") return true;
    ::usleep(10000);
  }
  return false;
}

}  // namespace ChildProcess
