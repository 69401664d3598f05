#pragma once

#include "Features/History/HistoryEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

class CaptionStore;

// The export history, newest first, kept in a JSON Lines file: one record per
// line, oldest first, the last line of an id winning. Records are appended one
// line at a time; removing or clearing rewrites the file. A file that cannot
// be read gives an empty history; a write that fails leaves the file as it was
// and is reported by saveError(). GUI thread only; the file is written on a
// writer thread, one write after the other, so that a change never waits for
// the disk. Changes made while a write runs go to the file together in the
// next one, the latest list winning.
class HistoryStore : public QObject {
  Q_OBJECT

public:
  using Clock = std::function<QDateTime()>;

  // Reads the file at once; an unreadable file gives an empty history and a
  // line that does not decode is skipped.
  explicit HistoryStore(QString file = defaultFile(), Clock clock = {}, QObject* parent = nullptr);
  // Waits for the writes asked for so far.
  ~HistoryStore() override;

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
  // shows it; empty after a write that worked. It follows a write on a later
  // turn of the event loop once the write has ended, or at flush(). After a
  // failure the next record rewrites the whole file, so that no record stays
  // missing from it.
  const QString& saveError() const { return saveError_; }

  // Waits until every change so far is in the file (or its write has failed),
  // and takes the outcome into saveError() at once. At quit.
  void flush();

signals:
  void entriesChanged();
  void saveErrorChanged();

private:
  class Writer;

  void setEntries(QList<HistoryEntry> entries);
  // Takes the outcome of the last write that ended into saveError().
  void collect();
  void setSaveError(const QString& error);

  QList<HistoryEntry> entries_;
  QString file_;
  Clock clock_;
  QString saveError_;
  std::unique_ptr<Writer> writer_;
};
