#include "Features/History/HistoryStore.h"

#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"
#include "Features/Captions/Store/CaptionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<HistoryEntry> readHistory(const QString& path) {
  std::optional<QByteArray> bytes;
  try {
    bytes = StoredFile::read(path);
  } catch (const TessikError&) {
  }
  if (!bytes) return {};
  const QList<QByteArray> lines = bytes->split('\n');
  QList<HistoryEntry> entries;
  QSet<QUuid> kept;
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    if (it->isEmpty()) continue;
    auto entry = historyEntryFromLine(*it);
    if (!entry || kept.contains(entry->id)) continue;
    kept.insert(entry->id);
    entries.append(std::move(*entry));
  }
  return entries;
}

std::optional<QByteArray> lineOf(const HistoryEntry& entry) {
  try {
    return toJsonLine(entry) + '\n';
  } catch (const JsonWriteError&) {
    return std::nullopt;
  }
}

int writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += n;
  }
  return 0;
}

const QString unsavedHistory = QStringLiteral("the history");
const QString historyRetry = QStringLiteral("Tessik tries again when the next export finishes.");

QString appendError(const QString& path, int errorNumber) {
  return StoredFile::failureNotice(unsavedHistory, path, errorNumber, historyRetry);
}

}  // namespace

HistoryStore::HistoryStore(QString file, Clock clock, QObject* parent)
    : QObject(parent), file_(std::move(file)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
  entries_ = readHistory(file_);
}

QString HistoryStore::defaultFile() {
  return QDir(Places::applicationSupport()).filePath(QStringLiteral("history.jsonl"));
}

void HistoryStore::setEntries(QList<HistoryEntry> entries) {
  if (entries == entries_) return;
  entries_ = std::move(entries);
  emit entriesChanged();
}

void HistoryStore::follow(CaptionStore& captions) {
  QPointer<HistoryStore> self(this);
  captions.onFinish = [self](const CaptionExportJob& job) {
    if (!self) return;
    if (const auto entry = historyEntry(job, self->now())) self->record(*entry);
  };
}

void HistoryStore::record(const HistoryEntry& entry) {
  QList<HistoryEntry> next = entries_;
  next.removeIf([&](const HistoryEntry& e) { return e.id == entry.id; });
  next.prepend(entry);
  setEntries(std::move(next));
  append(entry);
}

void HistoryStore::remove(const QUuid& id) {
  QList<HistoryEntry> next = entries_;
  next.removeIf([&](const HistoryEntry& e) { return e.id == id; });
  setEntries(std::move(next));
  rewrite();
}

void HistoryStore::clear() {
  setEntries({});
  rewrite();
}

void HistoryStore::append(const HistoryEntry& entry) {
  // After a failed write the file lacks records: the whole list is written.
  if (!saveError_.isEmpty()) {
    rewrite();
    return;
  }
  const auto line = lineOf(entry);
  if (!line) return;
  // O_APPEND: every write lands at the end, also after another writer's.
  const int fd =
      ::open(QFile::encodeName(file_).constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    rewrite();
    return;
  }
  struct stat info {};
  const int statError = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
  if (statError) {
    ::close(fd);
    setSaveError(appendError(file_, statError));
    return;
  }
  QByteArray bytes = *line;
  // A line cut short by a crash has no line end; without one the new record
  // would join it and be lost with it.
  char last = '\n';
  if (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') bytes.prepend('\n');
  int e = writeAll(fd, bytes);
  if (!e && ::fdatasync(fd) != 0) e = errno;
  // A line written in part (a full disk) is cut off again: the file stays as it was.
  if (e) [[maybe_unused]] const int cut = ::ftruncate(fd, info.st_size);
  if (::close(fd) != 0 && !e) e = errno;
  setSaveError(e ? appendError(file_, e) : QString());
}

void HistoryStore::rewrite() {
  QByteArray text;
  for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
    if (const auto line = lineOf(*it)) text += *line;
  try {
    StoredFile::write(file_, text);
    setSaveError({});
  } catch (const TessikError& error) {
    setSaveError(StoredFile::failureNotice(unsavedHistory, error, historyRetry));
  }
}

void HistoryStore::setSaveError(const QString& error) {
  if (error == saveError_) return;
  saveError_ = error;
  emit saveErrorChanged();
}
