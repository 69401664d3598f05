/*
 * Makes history entries from ended export jobs, converts them to and from JSON lines, and groups
 * them by calendar day. In memory an entry holds a plain file path and a QDateTime; on a line
 * these become a file URL and seconds since the 2001 reference, so the writer and the reader must
 * change together. Grouping works on positions first and copies entries only when whole groups are
 * asked for.
 */
#include "Features/History/HistoryEntry.h"

#include "Core/DisplayFormat.h"
#include "Core/JsonFields.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// 2001-01-01 00:00:00 UTC, the zero of stored dates, in Unix milliseconds.
constexpr qint64 referenceMsecs = 978307200000;

// QJsonObject sorts its keys; the history keeps field order, so each value is
// written on its own and the object is put together here.
QByteArray compactValue(const QJsonValue& value) {
  // QJsonDocument takes only an array or object at the top, so the value is wrapped in an array
  // and the two brackets are cut off again: ["a"] leaves "a" with its quotes and escapes.
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

QByteArray orderedObject(const std::vector<std::pair<QString, QJsonValue>>& fields) {
  QByteArray out("{");
  for (const auto& [key, value] : fields) {
    // More than the opening brace means a field came before.
    if (out.size() > 1) out += ',';
    out += compactValue(key) + ':' + compactValue(value);
  }
  return out + '}';
}

}  // namespace

QString HistoryEntry::details() const {
  // An error text replaces label and size altogether.
  if (error) return *error;
  QStringList parts;
  if (label && !label->isEmpty()) parts << *label;
  if (const QString size = Format::bytes(fileSize); !size.isEmpty()) parts << size;
  return parts.join(QStringLiteral(", "));
}

std::optional<QString> HistoryEntry::existingFile() const {
  if (fileURL && QFileInfo::exists(*fileURL)) return fileURL;
  return std::nullopt;
}

std::optional<HistoryEntry> historyEntry(const CaptionExportJob& job, const QDateTime& date) {
  // Queued, running and canceled jobs leave no entry.
  if (job.phase != JobPhase::done && job.phase != JobPhase::error) return std::nullopt;
  HistoryEntry entry;
  entry.id = job.id;
  entry.tool = Tab::captions;
  entry.date = date;
  entry.title = job.filename;
  entry.label = job.label();
  entry.fileURL = job.outputURL;
  entry.fileSize = job.outputSize;
  // An error entry needs a text even if the job has none, since details() knows a failure only by
  // this field.
  if (job.phase == JobPhase::error) entry.error = job.error.value_or(QStringLiteral("Something went wrong."));
  return entry;
}

QByteArray toJsonLine(const HistoryEntry& entry) {
  // Milliseconds survive as a fraction: 1500 ms after the reference is written as 1.5.
  const double seconds = double(entry.date.toMSecsSinceEpoch() - referenceMsecs) / 1000.0;
  std::vector<std::pair<QString, QJsonValue>> fields{
      {QStringLiteral("id"), JsonFields::uuidText(entry.id)},
      {QStringLiteral("tool"), toString(entry.tool)},
      {QStringLiteral("date"), JsonFields::finite(seconds, u"date")},
      {QStringLiteral("title"), entry.title},
  };
  // Absent optional fields are left out rather than written as null.
  if (entry.label) fields.emplace_back(QStringLiteral("label"), *entry.label);
  if (entry.fileURL)
    fields.emplace_back(QStringLiteral("fileURL"), QUrl::fromLocalFile(*entry.fileURL).toString(QUrl::FullyEncoded));
  if (entry.fileSize) fields.emplace_back(QStringLiteral("fileSize"), *entry.fileSize);
  if (entry.error) fields.emplace_back(QStringLiteral("error"), *entry.error);
  return orderedObject(fields);
}

// Reads the fields in turn and throws at the first that is missing or malformed, so no half-read
// entry is returned.
HistoryEntry historyEntryFromJson(const QJsonObject& object) {
  HistoryEntry entry;
  entry.id = JsonFields::uuid(object, u"id");
  const auto tool = JsonFields::optionalEnum<Tab>(object, u"tool", tabFrom);
  if (!tool) JsonFields::fail(u"tool", u"is missing");
  entry.tool = *tool;
  const double seconds = JsonFields::number(object, u"date");
  // The limit of 1e12 seconds is 1e15 milliseconds, which fits easily in 64 bits, so the rounding
  // below can't overflow.
  if (!std::isfinite(seconds) || std::abs(seconds) > 1e12) JsonFields::fail(u"date", u"is out of range");
  entry.date = QDateTime::fromMSecsSinceEpoch(referenceMsecs + std::llround(seconds * 1000.0), Qt::UTC);
  entry.title = JsonFields::string(object, u"title");
  entry.label = JsonFields::optionalString(object, u"label");
  if (const auto text = JsonFields::optionalString(object, u"fileURL")) {
    const QUrl url(*text, QUrl::StrictMode);
    // "file:?x" is a file URL without a path: written back it would be no URL at all.
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
      JsonFields::fail(u"fileURL", u"is not a file URL");
    QString path = url.toLocalFile();
    // Without a host, "file:////tmp/a" names "/tmp/a"; kept as "//tmp/a" it would be written back as host "tmp".
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == u'/') ++slashes;
    // Drops all but one leading slash: "//tmp/a" loses one and becomes "/tmp/a". With a host the
    // double slash stays, because it marks the host's name.
    if (url.host().isEmpty() && slashes > 1) path.remove(0, slashes - 1);
    entry.fileURL = path;
  }
  // A null size counts as absent, unlike one of the wrong type.
  if (object.contains(u"fileSize") && !object.value(u"fileSize").isNull()) {
    const QJsonValue size = object.value(u"fileSize");
    // toInteger() gives 0 for a number with a fraction, so 12.5 differs from its own integer form
    // and fails.
    if (!size.isDouble() || double(size.toInteger()) != size.toDouble()) JsonFields::fail(u"fileSize", u"is not a whole number");
    entry.fileSize = size.toInteger();
  }
  entry.error = JsonFields::optionalString(object, u"error");
  return entry;
}

// Turns every reading error into no value, so a caller going through many lines can pass over a
// bad one.
std::optional<HistoryEntry> historyEntryFromLine(QByteArrayView line) {
  QJsonParseError parse;
  const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parse);
  if (parse.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  try {
    return historyEntryFromJson(document.object());
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

std::vector<HistoryDay::Positions> HistoryDay::positions(const QList<HistoryEntry>& entries, const QTimeZone& zone) {
  // Converting a time into the zone is slow; neighbours in a history mostly
  // share a day, so one conversion serves every time within that day's span.
  std::map<QDate, std::vector<qsizetype>> days;
  std::vector<qsizetype>* current = nullptr;
  // Start after end is an empty span that no time falls into.
  qint64 from = 1, to = 0;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QDateTime& date = entries[i].date;
    const qint64 at = date.isValid() ? date.toMSecsSinceEpoch() : 0;
    if (!current || !date.isValid() || at < from || at >= to) {
      const QDate day = date.toTimeZone(zone).date();
      // The end is the next day's start rather than 24 hours later, as days with a clock change
      // last longer or shorter. The span includes its start and excludes its end.
      const QDateTime start = day.startOfDay(zone), end = day.addDays(1).startOfDay(zone);
      // If either bound can't be worked out, the span is emptied and the next entry is converted
      // afresh.
      from = start.isValid() && end.isValid() ? start.toMSecsSinceEpoch() : 1;
      to = start.isValid() && end.isValid() ? end.toMSecsSinceEpoch() : 0;
      // Map elements stay where they are when others are added, so the pointer holds. A day met
      // again later continues its old list.
      current = &days[day];
    }
    current->push_back(i);
  }
  std::vector<Positions> result;
  result.reserve(days.size());
  // The map ascends by date, so walking it backwards puts the newest day first; within a day the
  // input order stays.
  for (auto it = days.rbegin(); it != days.rend(); ++it) result.push_back({it->first.startOfDay(zone), std::move(it->second), it->first});
  return result;
}

QList<HistoryDay> HistoryDay::group(const QList<HistoryEntry>& entries, const QTimeZone& zone) {
  QList<HistoryDay> result;
  for (const Positions& day : positions(entries, zone)) {
    // The reference is used only until the next group is added, which may move the list's storage.
    HistoryDay& out = result.emplace_back(HistoryDay{day.id, {}});
    out.entries.reserve(qsizetype(day.entries.size()));
    for (const qsizetype i : day.entries) out.entries.append(entries[i]);
  }
  return result;
}
