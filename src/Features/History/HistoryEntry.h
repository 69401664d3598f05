#pragma once

#include "Core/Tab.h"
#include "Features/Captions/Store/CaptionExportJob.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

// One finished or failed export as the history lists it.
struct HistoryEntry {
  QUuid id;  // the export job's id; at most one listed record per id
  Tab tool = Tab::captions;
  QDateTime date;  // when the job ended
  QString title;   // the job's file name
  std::optional<QString> label;  // what was exported ("SRT", "Transparent captions")
  std::optional<QString> fileURL;  // path of the written file, for a finished job
  std::optional<qint64> fileSize;
  std::optional<QString> error;  // the failure text, for a failed job

  bool operator==(const HistoryEntry&) const = default;

  // The line under the title: the error text, else label and size joined by ", ".
  QString details() const;
  // fileURL while something exists at that path.
  std::optional<QString> existingFile() const;
};

// The record of an export job that ended as done or failed, dated at date;
// none for a queued, running or cancelled job.
std::optional<HistoryEntry> historyEntry(const CaptionExportJob& job, const QDateTime& date);

// One compact JSON object with the keys in field order and absent values left
// out; "id" upper-case, "date" in seconds since 2001-01-01 UTC, "fileURL" as a
// file URL. No line end. Throws JsonWriteError when a value cannot be written.
QByteArray toJsonLine(const HistoryEntry& entry);
// Keys in any order. Throws JsonReadError for a missing required key, a value
// of the wrong type, an unknown tool or a fileURL that is not a file URL.
HistoryEntry historyEntryFromJson(const QJsonObject& object);
// One line of the history file; none when it does not decode.
std::optional<HistoryEntry> historyEntryFromLine(QByteArrayView line);

// One calendar day of the history.
struct HistoryDay {
  QDateTime id;  // the start of the day in the grouping time zone
  QList<HistoryEntry> entries;  // in input order

  bool operator==(const HistoryDay&) const = default;

  // One day per calendar day that has records, newest day first.
  static QList<HistoryDay> group(const QList<HistoryEntry>& entries, const QTimeZone& zone = QTimeZone::systemTimeZone());

  // The same days holding positions in entries rather than copies, for long lists.
  struct Positions {
    QDateTime id;
    std::vector<qsizetype> entries;  // ascending
    QDate date;  // the calendar day in the zone; invalid for records without a valid date
  };
  static std::vector<Positions> positions(const QList<HistoryEntry>& entries,
                                          const QTimeZone& zone = QTimeZone::systemTimeZone());
};
