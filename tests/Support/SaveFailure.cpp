/*
 * Makes saves fail by lowering the process's file-size limit or by taking write permission from
 * folders and the files directly in them. The constructor records what it changes, and the
 * destructor undoes just that.
 */
#include "Support/SaveFailure.h"

#include "Support/ChildProcess.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/stat.h>

SaveFailure::SaveFailure(Kind kind, const QStringList& folders, rlim_t limit) {
  if (kind == Kind::fullDisk) {
    ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // Only the soft limit drops; with the hard limit kept, the destructor can raise it again
    // without privileges.
    const rlimit small{limit, before_.rlim_max};
    limited_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    return;
  }
  QStringList paths;
  for (const QString& folder : folders) {
    paths << folder;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) paths << QDir(folder).filePath(name);
  }
  for (const QString& path : paths) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) continue;
    modes_.append({path, info.st_mode & 07777});
    ::chmod(QFile::encodeName(path).constData(), S_ISDIR(info.st_mode) ? 0555 : 0444);
  }
  giveBack_ = ChildProcess::dropFileCapabilities();
}

SaveFailure::~SaveFailure() {
  if (limited_) ::setrlimit(RLIMIT_FSIZE, &before_);
  if (giveBack_) giveBack_();
  for (const auto& [path, mode] : modes_) ::chmod(QFile::encodeName(path).constData(), mode);
}
