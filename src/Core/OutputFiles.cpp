#include "Core/OutputFiles.h"

#include "Core/Errors.h"
#include "Core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace OutputFiles {
namespace {

constexpr int unitLimit = 230;
// Linux allows 255 bytes per name; a few stay free for the " N" of a taken name.
constexpr int byteLimit = 255 - 10;

std::mutex lock;

TessikError moveError(const QString& folder, const QString& reason) {
  return TessikError(QStringLiteral("Tessik couldn't save the file in “%1” (%2).").arg(QDir(folder).dirName(), reason));
}

// Only a name that is there counts as taken: any other failure to look (a file
// where the folder should be, no access) is left to the move to report, since
// every further name would fail the same way.
bool exists(const QByteArray& path) {
  struct stat info {};
  return ::lstat(path.constData(), &info) == 0;
}

enum class Move { placed, taken, crossesVolumes, failed };

// Moves without ever replacing what lies at to.
Move moveNoReplace(const QByteArray& from, const QByteArray& to, int* errorNumber) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return Move::placed;
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // The file system has no no-replace rename: a hard link refuses an existing name just as well.
    if (::link(from.constData(), to.constData()) == 0) {
      ::unlink(from.constData());
      return Move::placed;
    }
    e = errno;
    if (e == EPERM || e == ENOTSUP) {
      // No hard links either; the existence test under the placement lock is all there is.
      if (exists(to)) return Move::taken;
      if (::rename(from.constData(), to.constData()) == 0) return Move::placed;
      e = errno;
    }
  }
  if (e == EEXIST) return Move::taken;
  if (e == EXDEV) return Move::crossesVolumes;
  *errorNumber = e;
  return Move::failed;
}

}

QString limited(const QString& stem, const QString& suffix) {
  const qsizetype unitBudget = std::max<qsizetype>(unitLimit - suffix.size(), 1);
  const qsizetype byteBudget = std::max<qsizetype>(byteLimit - suffix.toUtf8().size(), 1);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
  qsizetype end = 0;
  qsizetype bytes = 0;
  for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
    const qsizetype characterBytes = QStringView(stem).sliced(end, next - end).toUtf8().size();
    if (next > unitBudget || bytes + characterBytes > byteBudget) break;
    bytes += characterBytes;
    end = next;
  }
  return stem.left(end);
}

QString place(const QString& file, const QString& folder, const QString& given, const QString& extension) {
  // The stem is one file name (the user's own document name, say): a "/" would
  // lead out of the folder and a NUL cut the name short.
  QString stem = given;
  stem.replace(QLatin1Char('/'), QLatin1Char('-'));
  stem.replace(QChar(0), QLatin1Char('-'));
  // The bytes reach the disk before the name does: a crash right after the move
  // must not leave an empty file under the finished name.
  if (const int e = StoredFile::syncFile(file)) throw moveError(folder, QString::fromLocal8Bit(std::strerror(e)));
  std::lock_guard guard(lock);
  const QDir destination(folder);
  QByteArray source = QFile::encodeName(file);
  QString copy;  // set once the file had to be copied onto the destination's volume
  for (int n = 1;; ++n) {
    const QString name = n == 1 ? stem + QLatin1Char('.') + extension
                                : QStringLiteral("%1 %2.%3").arg(stem).arg(n).arg(extension);
    const QString target = destination.filePath(name);
    const QByteArray targetBytes = QFile::encodeName(target);
    if (exists(targetBytes)) continue;
    int errorNumber = 0;
    switch (moveNoReplace(source, targetBytes, &errorNumber)) {
    case Move::placed:
      if (!copy.isEmpty()) QFile::remove(file);
      // Placed and complete; a folder that cannot be synced leaves only the entry's durability in doubt.
      StoredFile::syncFolder(folder);
      return target;
    case Move::taken:
      continue;
    case Move::crossesVolumes: {
      copy = destination.filePath(QStringLiteral(".tessik-%1.part")
                                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
      QFile original(file);
      if (!original.copy(copy)) {
        QFile::remove(copy);
        throw moveError(folder, original.errorString());
      }
      if (const int e = StoredFile::syncFile(copy)) {
        QFile::remove(copy);
        throw moveError(folder, QString::fromLocal8Bit(std::strerror(e)));
      }
      source = QFile::encodeName(copy);
      --n;  // the same name again, now from inside the destination's volume
      continue;
    }
    case Move::failed:
      if (!copy.isEmpty()) QFile::remove(copy);
      throw moveError(folder, QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
  }
}

}
