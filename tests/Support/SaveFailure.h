#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/resource.h>
#include <utility>

// Saves that fail in the test process itself while the object lives, so a test
// can watch the program report the failure and then recover from it. fullDisk:
// the small file-size limit of ChildProcess, for the whole process (a write
// past it fails with EFBIG, SIGXFSZ ignored). readOnlyFolder: the folders and
// their files made read-only, and the calling thread gives up the capabilities
// that let root write there anyway. Everything is as before afterwards.
class SaveFailure {
public:
  enum class Kind { fullDisk, readOnlyFolder };
  SaveFailure(Kind kind, const QStringList& folders, rlim_t limit = 64);
  ~SaveFailure();
  SaveFailure(const SaveFailure&) = delete;
  SaveFailure& operator=(const SaveFailure&) = delete;

  static const char* name(Kind kind) { return kind == Kind::fullDisk ? "full disk" : "read-only folder"; }

private:
  rlimit before_{};
  bool limited_ = false;
  QList<std::pair<QString, unsigned>> modes_;
  std::function<void()> giveBack_;
};
