/*
 * Saves go through a temporary file in the target's own folder: write() fills and syncs it, then
 * commit() renames it over the target and syncs the folder. replaceWith() joins at that last stage
 * with a file its caller has finished. An flock on the temporary file, with a comparison of device
 * and inode numbers, keeps write() and removeLeftovers() out of each other's way. The low-level
 * steps hand back error numbers, which write() and replaceWith() throw as SaveError.
 */
#include "Core/StoredFile.h"

#include "Core/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoredFile {
namespace {

QString reason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

SaveError saveError(const QString& path, int errorNumber) {
  return SaveError(
      QStringLiteral("Tessik couldn't save “%1” (%2).").arg(QFileInfo(path).fileName(), reason(errorNumber)), path,
      errorNumber);
}

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // close() reports the last deferred write error (NFS, some FUSE systems).
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close() failed, so the destructor does not close the same number again.
    fd_ = -1;
    return result;
  }

private:
  int fd_;
};

// Returns 0 or the error number. write() may take only part of the data: of 10 bytes it may accept
// 6, and the next round offers the remaining 4.
int writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= n;
  }
  return 0;
}

int syncFolderNamed(const QByteArray& folder) {
  Descriptor fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  // Some file systems cannot sync a folder and say so with EINVAL.
  if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

// The file a save replaces: a symbolic link is written through, not replaced.
QString targetOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return info.absoluteFilePath();
  const QString target = info.symLinkTarget();
  return target.isEmpty() ? info.absoluteFilePath() : target;
}

// Renames a synced temporary file over target and syncs the folder.
void commit(const QString& path, const QByteArray& temporary, const QByteArray& target, const QString& folder) {
  if (::rename(temporary.constData(), target.constData()) != 0) {
    // Kept before unlink(), which may overwrite errno.
    const int e = errno;
    ::unlink(temporary.constData());
    throw saveError(path, e);
  }
  if (const int e = syncFolderNamed(QFile::encodeName(folder))) throw saveError(path, e);
}

}

QString failureNotice(const QString& what, const QString& path, int errorNumber, const QString& retry) {
  const QString lead = QStringLiteral("Tessik couldn't save %1").arg(what);
  switch (errorNumber) {
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return lead + QStringLiteral(": this disk is full. Free some space on this disk; ") + retry;
  case EROFS:
    return lead + QStringLiteral(": this disk can only be read. Make it writable again; ") + retry;
  case EACCES:
  case EPERM:
    return lead + QStringLiteral(": it isn't allowed to write in “%1”. Make that folder writable; ")
                      .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())) +
           retry;
  default:
    return lead + QStringLiteral(" (%1). ").arg(reason(errorNumber)) + retry;
  }
}

QString failureNotice(const QString& what, const TessikError& error, const QString& retry) {
  // Only a SaveError carries the path and error number that the advice is chosen by.
  if (const auto* failed = dynamic_cast<const SaveError*>(&error))
    return failureNotice(what, failed->path(), failed->errorNumber(), retry);
  return error.message();
}

void write(const QString& path, const QByteArray& bytes) {
  const QString target = targetOf(path);
  const QString folder = QFileInfo(target).absolutePath();
  // mkpath() reports only success or failure, so errno is cleared first: a number left by an
  // earlier call would otherwise be given as the reason. EACCES stands in when mkpath() leaves
  // none.
  errno = 0;
  if (!QDir().mkpath(folder)) throw saveError(path, errno ? errno : EACCES);
  const QByteArray targetName = QFile::encodeName(target);

  struct stat previous {};
  // A failed stat() counts as nothing to replace. Whatever exists must be a regular file, since
  // the rename would otherwise put a file where a device or pipe was.
  const bool replaces = ::stat(targetName.constData(), &previous) == 0;
  if (replaces && !S_ISREG(previous.st_mode)) throw saveError(path, EISDIR);

  QByteArray temporary;
  // The temporary file is locked while the save runs, so that the clean-up of
  // leftovers at start never takes it; one that took it between the open and
  // the lock has removed it, and another name is tried.
  const auto openLocked = [&]() -> int {
    for (int attempt = 0; attempt < 10; ++attempt) {
      // For "a.json" this gives a name like ".a.json.0123456789ab.tmp". removeLeftovers()
      // recognises exactly this shape, so the two must change together. Being in the target's
      // folder lets the rename replace the target in one step.
      temporary = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".%1.%2.tmp").arg(
          QFileInfo(target).fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12))));
      const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) throw saveError(path, errno);
      // Without locks (some network file systems) the clean-up cannot lock it either, and leaves it.
      if (::flock(fd, LOCK_EX) != 0) return fd;
      struct stat mine {}, named {};
      // The lock counts only if the name still leads to the file that was opened; otherwise the
      // bytes would go into a file that no longer has this name.
      if (::fstat(fd, &mine) == 0 && ::stat(temporary.constData(), &named) == 0 && mine.st_dev == named.st_dev &&
          mine.st_ino == named.st_ino)
        return fd;
      ::close(fd);
    }
    throw saveError(path, ENOENT);
  };
  // An flock belongs to the open file description, which dup() shares, so closing one descriptor
  // leaves the lock held through the other.
  Descriptor fd(openLocked());
  // Holds the lock past the close below (which reports late write errors) until the rename is done.
  const Descriptor lock(::dup(fd.get()));
  const auto fail = [&](int errorNumber) {
    ::unlink(temporary.constData());
    return saveError(path, errorNumber);
  };
  // The new file would otherwise get 0666 less the umask: a target with mode 0600 could become
  // readable by others after a save.
  if (replaces) ::fchmod(fd.get(), previous.st_mode & 07777);
  if (const int e = writeAll(fd.get(), bytes.constData(), bytes.size())) throw fail(e);
  // Synced before the rename, so that after a crash the target's name cannot lead to bytes that
  // never reached the disk.
  if (::fsync(fd.get()) != 0) throw fail(errno);
  if (fd.close() != 0) throw fail(errno);
  commit(path, temporary, targetName, folder);
}

void replaceWith(const QString& path, const QString& finished) {
  const QString target = targetOf(path);
  const QByteArray temporary = QFile::encodeName(finished);
  if (const int e = syncFile(finished)) {
    ::unlink(temporary.constData());
    throw saveError(path, e);
  }
  commit(path, temporary, QFile::encodeName(target), QFileInfo(target).absolutePath());
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
  try {
    write(path, bytes);
    return true;
  } catch (const TessikError&) {
    return false;
  }
}

int syncFile(const QString& path) {
  Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
  // The result is taken from errno before the descriptor's destructor runs close().
  return fd.get() < 0 || ::fsync(fd.get()) != 0 ? errno : 0;
}

int syncFolder(const QString& folder) { return syncFolderNamed(QFile::encodeName(folder)); }

std::optional<QByteArray> read(const QString& path) {
  const auto failure = [&](int errorNumber) {
    return TessikError(
        QStringLiteral("Tessik couldn't read “%1” (%2).").arg(QFileInfo(path).fileName(), reason(errorNumber)));
  };
  // Non-blocking so that a pipe put where a file belongs cannot hold the open.
  Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    // Only a missing file counts as absent. A file that exists but may not be opened throws, so
    // callers can tell the two apart.
    if (errno == ENOENT) return std::nullopt;
    throw failure(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw failure(errno);
  if (!S_ISREG(info.st_mode)) throw failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
  QByteArray bytes;
  // The size is only a hint for the reservation; reading goes on until read() returns 0, so a file
  // that grows meanwhile is still read to its end.
  bytes.reserve(qsizetype(info.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw failure(errno);
    }
    if (n == 0) break;
    bytes.append(chunk, n);
  }
  return bytes;
}

void removeLeftovers(const QString& root) {
  static const QRegularExpression temporaryName(QStringLiteral("^\\..+\\.[0-9a-f]{12}\\.tmp$"));
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!temporaryName.match(it.fileName()).hasMatch()) continue;
    const QByteArray name = QFile::encodeName(path);
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {}, named {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    // A save that still runs holds the lock.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Between the open and the lock a save may have finished and renamed this file into place. The
    // name is removed only if it still leads to the locked file, and the lock lasts until the
    // iteration ends.
    if (::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlink(name.constData());
  }
}

QString keepAside(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one, so links are asked for separately.
  if (!info.exists() && !info.isSymLink()) return {};
  // Tries ".unreadable", then ".unreadable-2" up to ".unreadable-999". QFile::rename() does not
  // overwrite, so a file that takes the name after the check survives and the result is empty.
  for (int n = 1; n < 1000; ++n) {
    const QString target = n == 1 ? path + QStringLiteral(".unreadable")
                                  : path + QStringLiteral(".unreadable-%1").arg(n);
    if (QFileInfo::exists(target)) continue;
    return QFile::rename(path, target) ? target : QString();
  }
  return {};
}

}  // namespace StoredFile
