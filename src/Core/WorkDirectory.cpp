#include "Core/WorkDirectory.h"

#include "Core/Errors.h"
#include "Core/JsonFields.h"
#include "Core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WorkDirectory {
namespace {

std::mutex lock;
// Each folder with the journal it is recorded in (-1: none could be written).
QHash<QString, int>& active() {
  static auto* folders = new QHash<QString, int>();
  return *folders;
}

// Open journals by their folder, held (and locked) for the life of the process:
// a journal whose lock can be taken belongs to a copy that is gone.
QHash<QString, int>& journals() {
  static auto* open = new QHash<QString, int>();
  return *open;
}

void append(int journal, char mark, const QString& folder) {
  if (journal < 0) return;
  const QByteArray line = mark + QFile::encodeName(folder).toPercentEncoding("/") + '\n';
  // O_APPEND and one write per line: lines never interleave.
  [[maybe_unused]] const auto n = ::write(journal, line.constData(), size_t(line.size()));
}

// This process's journal in the current cache folder, made on first use.
int journal() {
  const QString folder = journalFolder();
  if (const auto it = journals().constFind(folder); it != journals().cend()) return it.value();
  if (!QDir().mkpath(folder)) return -1;
  // Made and locked under a name the cleaner skips, then given its real name,
  // so no other copy can ever take it for a dead one's.
  const QString name = JsonFields::uuidText(QUuid::createUuid());
  const QByteArray fresh = QFile::encodeName(QDir(folder).filePath(QLatin1Char('.') + name));
  const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(fresh.constData(), QFile::encodeName(QDir(folder).filePath(name + QStringLiteral(".journal")))) != 0) {
    ::unlink(fresh.constData());
    ::close(fd);
    return -1;
  }
  journals().insert(folder, fd);
  return fd;
}

// The folders a journal still lists: made and not removed.
QList<QByteArray> listed(const QByteArray& text) {
  QList<QByteArray> folders;
  for (const QByteArray& line : text.split('\n')) {
    if (line.size() < 2) continue;
    const QByteArray path = QByteArray::fromPercentEncoding(line.mid(1));
    if (line[0] == '+' && !folders.contains(path)) folders.append(path);
    if (line[0] == '-') folders.removeAll(path);
  }
  return folders;
}

// A recorded folder is removed only while it is still a real folder of ours:
// never through a symbolic link.
void removeRecorded(const QByteArray& path) {
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  const QString folder = QFile::decodeName(path);
  const QString name = QFileInfo(folder).fileName();
  if (!name.startsWith(QStringLiteral("tessik-")) && !name.startsWith(QStringLiteral(".tessik-"))) return;
  QDir(folder).removeRecursively();
}

QString uuidName(const QString& prefix) {
  return prefix + JsonFields::uuidText(QUuid::createUuid());
}

std::optional<dev_t> deviceOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// A hidden folder inside near when near lies on another volume than the
// temporary folder; on the same volume the temporary folder serves.
std::optional<QString> onSameVolume(const QString& near) {
  const auto nearDevice = deviceOf(near);
  if (!nearDevice || nearDevice == deviceOf(QDir::tempPath())) return std::nullopt;
  const QString folder = QDir(near).filePath(uuidName(QStringLiteral(".tessik-")));
  if (!QDir().mkdir(folder)) return std::nullopt;
  return folder;
}

}

QString create(const QString& near) {
  std::optional<QString> folder = onSameVolume(near);
  if (!folder) {
    const QString fallback = QDir(QDir::tempPath()).filePath(uuidName(QStringLiteral("tessik-")));
    if (!QDir().mkpath(fallback)) throw TessikError(QStringLiteral("Tessik couldn't make a work folder."));
    folder = fallback;
  }
  std::lock_guard guard(lock);
  const int recordedIn = journal();
  append(recordedIn, '+', *folder);
  active().insert(*folder, recordedIn);
  return *folder;
}

void remove(const QString& folder) {
  if (!folder.isEmpty()) QDir(folder).removeRecursively();
  std::lock_guard guard(lock);
  if (const auto it = active().constFind(folder); it != active().cend()) {
    append(it.value(), '-', folder);
    active().erase(it);
  }
}

void removeAll() {
  QList<QString> copy;
  {
    std::lock_guard guard(lock);
    copy = active().keys();
  }
  for (const QString& folder : copy) remove(folder);
}

QString journalFolder() { return QDir(Places::caches()).filePath(QStringLiteral("Work folders")); }

void removeLeftovers() {
  const QDir folder(journalFolder());
  for (const QFileInfo& entry : folder.entryInfoList({QStringLiteral("*.journal")}, QDir::Files | QDir::Hidden)) {
    const QByteArray path = QFile::encodeName(entry.absoluteFilePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat info {};
    // A held lock is a running copy's (this one's included).
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    QByteArray text;
    char chunk[16384];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(chunk, n);
    }
    for (const QByteArray& recorded : listed(text)) removeRecorded(recorded);
    ::unlink(path.constData());
    ::close(fd);
  }
}

}
