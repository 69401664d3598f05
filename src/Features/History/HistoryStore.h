#pragma once

#include "Features/History/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

class CaptionStore;

// The export history, newest first, kept in a JSON Lines file: one record per
// line, oldest first, the last line of an id winning. Records are appended one
// line at a time; removing or clearing rewrites the file. A file that cannot
// be read gives an empty history; a write that fails leaves the file as it was
// and is reported by saveError(). GUI thread only.
class HistoryStore : public QObject {
  Q_OBJECT

public:
  using Clock = std::function<QDateTime()>;

  // Reads the file at once; an unreadable file gives an empty history and a
  // line that does not decode is skipped.
  explicit HistoryStore(QString file = defaultFile(), Clock clock = {}, QObject* parent = nullptr);

  // Application Support/Tessik/history.jsonl
  static QString defaultFile();

  const QList<HistoryEntry>& entries() const { return entries_; }
  const QString& file() const { return file_; }
  QDateTime now() const { return clock_(); }

  // Records every export job of the store that ends as done or failed,
  // replacing the store's job-finished callback.
  void follow(CaptionStore& captions);

  // Replaces any listed record with the same id, lists the record at the top
  // and appends its line to the file.
  void record(const HistoryEntry& entry);
  void remove(const QUuid& id);
  void clear();

  // Why the last write of the file failed and what to do, as the history page
  // shows it; empty after a write that worked. After a failure the next record
  // rewrites the whole file, so that no record stays missing from it.
  const QString& saveError() const { return saveError_; }

signals:
  void entriesChanged();
  void saveErrorChanged();

private:
  void setEntries(QList<HistoryEntry> entries);
  void append(const HistoryEntry& entry);
  void rewrite();
  void setSaveError(const QString& error);

  QList<HistoryEntry> entries_;
  QString file_;
  Clock clock_;
  QString saveError_;
};
