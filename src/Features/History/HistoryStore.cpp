#include "Features/History/HistoryStore.h"

#include "Core/Background.h"
#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"
#include "Features/Captions/Store/CaptionStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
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

// The record's line with its line end; empty when it cannot be encoded.
QByteArray lineOf(const HistoryEntry& entry) {
  try {
    return toJsonLine(entry) + '\n';
  } catch (const JsonWriteError&) {
    return {};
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

// Writes the file on a thread that runs while saves wait, and so starts with
// the limits and rights of the thread that asked. One write at a time, in the
// order asked; the saves asked while one runs become one, the latest list
// winning, with the appended records in order.
class HistoryStore::Writer {
public:
  Writer(QString file, HistoryStore* store) : file_(std::move(file)), store_(store) {}
  ~Writer() {
    wait();
    if (thread_.joinable()) thread_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The history after a change, newest first, and the record the change
  // appends to the file; none when the whole file is to be rewritten.
  void save(const QList<HistoryEntry>& entries, const HistoryEntry* appended) {
    {
      const std::lock_guard guard(lock_);
      if (!pending_) pending_.emplace();
      pending_->entries = entries;
      if (!appended) {
        pending_->rewrite = true;
        pending_->appended.clear();
      } else if (!pending_->rewrite) {
        pending_->appended.append(*appended);
      }
      if (running_) return;
      running_ = true;
    }
    // The last thread has left its loop: it ends at once.
    if (thread_.joinable()) thread_.join();
    try {
      thread_ = std::thread([this] { drain(); });
    } catch (const std::system_error&) {
      drain();
    }
  }

  void wait() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [this] { return !running_; });
  }

  // The notice of the last write that ended; empty when it worked.
  QString outcome() const {
    const std::lock_guard guard(lock_);
    return outcome_;
  }

private:
  struct Save {
    // Spelled out: clang 14 cannot default-construct a nested class with member initializers here.
    Save() : rewrite(false) {}
    QList<HistoryEntry> entries;
    QList<HistoryEntry> appended;  // oldest first
    bool rewrite;
  };
  struct Line {
    HistoryEntry entry;
    QByteArray bytes;
  };

  void drain() {
    std::unique_lock guard(lock_);
    while (pending_) {
      std::optional<Save> save;
      save.swap(pending_);
      guard.unlock();
      const QString notice = save->rewrite || failed_ ? rewrite(save->entries) : append(*save);
      failed_ = !notice.isEmpty();
      save.reset();
      guard.lock();
      outcome_ = notice;
      Background::post(store_, [store = store_] { store->collect(); });
    }
    running_ = false;
    idle_.notify_all();
  }

  QString append(const Save& save) {
    QByteArray bytes;
    for (const HistoryEntry& entry : save.appended) {
      Line line{entry, lineOf(entry)};
      bytes += line.bytes;
      lines_.insert(entry.id, std::move(line));
    }
    if (bytes.isEmpty()) return {};
    // O_APPEND: every write lands at the end, also after another writer's.
    const int fd =
        ::open(QFile::encodeName(file_).constData(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return rewrite(save.entries);
    struct stat info {};
    const int statError = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (statError) {
      ::close(fd);
      return appendError(file_, statError);
    }
    // A line cut short by a crash has no line end; without one the new record
    // would join it and be lost with it.
    char last = '\n';
    if (info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') bytes.prepend('\n');
    int e = writeAll(fd, bytes);
    if (!e && ::fdatasync(fd) != 0) e = errno;
    // A line written in part (a full disk) is cut off again: the file stays as it was.
    if (e) [[maybe_unused]] const int cut = ::ftruncate(fd, info.st_size);
    if (::close(fd) != 0 && !e) e = errno;
    return e ? appendError(file_, e) : QString();
  }

  // The whole file, oldest record first; the line of a record written before
  // is reused while the record is unchanged.
  QString rewrite(const QList<HistoryEntry>& entries) {
    QHash<QUuid, Line> kept;
    kept.reserve(entries.size());
    QByteArray text;
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
      Line line = lines_.take(it->id);
      if (line.entry != *it) line = {*it, lineOf(*it)};
      text += line.bytes;
      kept.insert(it->id, std::move(line));
    }
    lines_ = std::move(kept);
    try {
      StoredFile::write(file_, text);
      return {};
    } catch (const TessikError& error) {
      return StoredFile::failureNotice(unsavedHistory, error, historyRetry);
    }
  }

  const QString file_;
  HistoryStore* const store_;

  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::optional<Save> pending_;
  bool running_ = false;
  QString outcome_;
  std::thread thread_;  // started and joined by the GUI thread

  // The running thread's own: whether the last write failed (the file may
  // lack records, so the next one rewrites it) and each written record's line.
  bool failed_ = false;
  QHash<QUuid, Line> lines_;
};

HistoryStore::HistoryStore(QString file, Clock clock, QObject* parent)
    : QObject(parent), file_(std::move(file)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
  entries_ = readHistory(file_);
  writer_ = std::make_unique<Writer>(file_, this);
}

HistoryStore::~HistoryStore() { writer_.reset(); }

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

// The list is changed in place: unless the writer still holds it, a long
// history is then neither copied nor freed on this thread.
void HistoryStore::record(const HistoryEntry& entry) {
  if (entries_.isEmpty() || !(entries_.first() == entry)) {
    entries_.removeIf([&](const HistoryEntry& e) { return e.id == entry.id; });
    entries_.prepend(entry);
    emit entriesChanged();
  }
  writer_->save(entries_, &entry);
}

void HistoryStore::remove(const QUuid& id) {
  if (entries_.removeIf([&](const HistoryEntry& e) { return e.id == id; }) > 0) emit entriesChanged();
  writer_->save(entries_, nullptr);
}

void HistoryStore::clear() {
  setEntries({});
  writer_->save(entries_, nullptr);
}

void HistoryStore::flush() {
  writer_->wait();
  collect();
}

void HistoryStore::collect() { setSaveError(writer_->outcome()); }

void HistoryStore::setSaveError(const QString& error) {
  if (error == saveError_) return;
  saveError_ = error;
  emit saveErrorChanged();
}
