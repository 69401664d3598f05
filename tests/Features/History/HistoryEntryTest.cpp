/*
 * Follows a history record from a finished export job to its JSON line and back, and on to what
 * the history shows: a details text, the file if it still exists, and entries grouped by day. The
 * line format is pinned byte for byte, while reading is looser about key order and the case of
 * ids, yet drops a whole record over one bad field. Day grouping depends on the time zone passed
 * in, so its tests use a fixed offset and then a zone with clock changes.
 */
#include "Features/History/HistoryEntry.h"

#include "Support/Sandbox.h"

#include <QFile>

#include <map>

#include <gmock/gmock.h>

namespace {

// Seconds since 2001-01-01 UTC as the file stores them.
QDateTime storedDate(double seconds) {
  // 978307200000 is 2001-01-01 UTC in milliseconds since 1970. The product is cut to whole
  // milliseconds, so use fractions such as .25 or .5 that survive exactly, or comparisons with a
  // decoded date may fail.
  return QDateTime::fromMSecsSinceEpoch(978307200000 + qint64(seconds * 1000), Qt::UTC);
}

// The record behind the golden line below, and the value the reading tests compare with. It leaves
// tool at its default, which must stay captions for them to hold. Its date, 788918400.25, is 9131
// days after the start of 2001: a quarter second into 2026.
HistoryEntry finished() {
  HistoryEntry entry;
  entry.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
  entry.date = storedDate(788918400.25);
  entry.title = QStringLiteral("Interview.mp4");
  entry.label = QStringLiteral("MP4 with captions");
  entry.fileURL = QStringLiteral("/Users/a/Downloads/Interview (captions).mp4");
  entry.fileSize = 50000000;
  return entry;
}

TEST(HistoryEntryTest, OnlyDoneAndFailedJobsGiveRecords) {
  CaptionExportJob job;
  job.id = QUuid::createUuid();
  job.filename = QStringLiteral("Interview.mp4");
  job.plan.kind = CaptionExportKind::subtitle(SubtitleFormat::vtt);
  const QDateTime when = storedDate(800000000.5);
  const struct {
    JobPhase phase;
    std::optional<QString> error;
    std::optional<QString> expectedError;
    bool record;
  } rows[] = {
      {JobPhase::done, std::nullopt, std::nullopt, true},
      {JobPhase::error, QStringLiteral("The disk is full."), QStringLiteral("The disk is full."), true},
      {JobPhase::error, std::nullopt, QStringLiteral("Something went wrong."), true},
      {JobPhase::canceled, std::nullopt, std::nullopt, false},
      {JobPhase::queued, std::nullopt, std::nullopt, false},
      {JobPhase::running, std::nullopt, std::nullopt, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.phase));
    job.phase = row.phase;
    job.error = row.error;
    // The output is set for the done phase alone, so the failed rows also check that a record
    // without a file keeps both fields empty.
    job.outputURL = row.phase == JobPhase::done ? std::optional(QStringLiteral("/a/Interview.vtt")) : std::nullopt;
    job.outputSize = row.phase == JobPhase::done ? std::optional<std::int64_t>(1234) : std::nullopt;
    const auto entry = historyEntry(job, when);
    // Must stop the test on a mismatch: the checks below read through the optional, and the phases
    // without a record skip them.
    ASSERT_EQ(entry.has_value(), row.record);
    if (!entry) continue;
    EXPECT_EQ(entry->id, job.id);
    EXPECT_EQ(entry->tool, Tab::captions);
    EXPECT_EQ(entry->date, when);
    EXPECT_EQ(entry->title, QStringLiteral("Interview.mp4"));
    EXPECT_EQ(entry->label, QStringLiteral("WebVTT"));
    EXPECT_EQ(entry->fileURL, job.outputURL);
    EXPECT_EQ(entry->fileSize, job.outputSize);
    EXPECT_EQ(entry->error, row.expectedError);
  }
}

TEST(HistoryEntryTest, LineKeepsFieldOrderAndTheStoredEncodings) {
  // The id is upper case without braces, the space in the path becomes %20 while the parentheses
  // stay, and the unset error has no key at all. Changing any of this changes what goes into
  // users' files.
  const QByteArray golden =
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":788918400.25,"title":"Interview.mp4",)"
      R"("label":"MP4 with captions","fileURL":"file:///Users/a/Downloads/Interview%20(captions).mp4","fileSize":50000000})";
  EXPECT_EQ(toJsonLine(finished()), golden);
  EXPECT_EQ(historyEntryFromLine(golden), finished());

  HistoryEntry failed;
  failed.id = finished().id;
  // Dates before 2001 are negative: this is 2000-12-31 23:59:47.5 UTC.
  failed.date = storedDate(-12.5);
  failed.title = QStringLiteral("Talk.mov");
  failed.label = QStringLiteral("SRT");
  failed.error = QStringLiteral("Something went wrong.");
  const QByteArray failedLine =
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":-12.5,"title":"Talk.mov",)"
      R"("label":"SRT","error":"Something went wrong."})";
  EXPECT_EQ(toJsonLine(failed), failedLine);
  EXPECT_EQ(historyEntryFromLine(failedLine), failed);
}

TEST(HistoryEntryTest, ReadsKeysInAnyOrderAndLowerCaseIds) {
  const QByteArray line =
      R"({"fileSize":50000000,"title":"Interview.mp4","date":788918400.25,"tool":"captions","label":"MP4 with captions",)"
      R"("id":"0f8fad5b-d9cb-469f-a165-70867728950e","fileURL":"file:///Users/a/Downloads/Interview%20(captions).mp4"})";
  EXPECT_EQ(historyEntryFromLine(line), finished());
}

TEST(HistoryEntryTest, FileUrlsReadAsTheirFileAndWriteBackTheSame) {
  const struct {
    const char* url;
    QString path;
  } rows[] = {
      {"file:///tmp/a%20b.mov", QStringLiteral("/tmp/a b.mov")},
      {"file:////tmp/a%20b.mov", QStringLiteral("/tmp/a b.mov")},
      {"file://///tmp/a%20b.mov", QStringLiteral("/tmp/a b.mov")},
      {"file:///", QStringLiteral("/")},
      {"file://///", QStringLiteral("/")},
      {"file://server/share/a.mov", QStringLiteral("//server/share/a.mov")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const QByteArray line = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a","fileURL":")" +
                            QByteArray(row.url) + R"("})";
    const std::optional<HistoryEntry> entry = historyEntryFromLine(line);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fileURL, row.path);
    // Compares records and not bytes, because three of the rows above give the same path and so
    // can't all be written back with the slashes they came with.
    EXPECT_EQ(historyEntryFromLine(toJsonLine(*entry)), entry);
  }
}

TEST(HistoryEntryTest, LinesThatDoNotDecodeGiveNoRecord) {
  // The first line lacks its closing brace, and the next four lack id, tool, date and title in
  // turn, the required keys. The rest hold a value of the wrong form, among them the optional
  // fileURL, fileSize and label: a bad optional field costs the whole record instead of being left
  // out. The last is valid JSON but no object.
  const char* const lines[] = {
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a")",
      R"({"tool":"captions","date":1,"title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":1,"title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1})",
      R"({"id":"not an id","tool":"captions","date":1,"title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"elsewhere","date":1,"title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":"today","title":"a"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a","fileURL":"no url"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a","fileURL":"https://a/b"})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a","fileSize":1.5})",
      R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","tool":"captions","date":1,"title":"a","label":7})",
      R"(["0F8FAD5B-D9CB-469F-A165-70867728950E"])",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(historyEntryFromLine(QByteArray(line)), std::nullopt);
  }
}

TEST(HistoryEntryTest, DetailsShowTheErrorElseLabelAndSize) {
  // Sizes use decimal units, so 1500 bytes read as 1.5 kB, and the decimal goes away by 150 MB.
  // The comma needs both parts: an empty label leaves the size alone. An error replaces label and
  // size even when both are set.
  const struct {
    std::optional<QString> label;
    std::optional<qint64> size;
    std::optional<QString> error;
    QString details;
  } rows[] = {
      {QStringLiteral("MP4 with captions"), 50000000, std::nullopt, QStringLiteral("MP4 with captions, 50.0 MB")},
      {QStringLiteral("SRT"), 999, std::nullopt, QStringLiteral("SRT, 999 B")},
      {QStringLiteral("SRT"), 150000000, std::nullopt, QStringLiteral("SRT, 150 MB")},
      {QStringLiteral("SRT"), std::nullopt, std::nullopt, QStringLiteral("SRT")},
      {QStringLiteral(""), 1500, std::nullopt, QStringLiteral("1.5 kB")},
      {std::nullopt, std::nullopt, std::nullopt, QString()},
      {QStringLiteral("SRT"), 1500, QStringLiteral("The disk is full."), QStringLiteral("The disk is full.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.details.toStdString());
    HistoryEntry entry;
    entry.label = row.label;
    entry.fileSize = row.size;
    entry.error = row.error;
    EXPECT_EQ(entry.details(), row.details);
  }
}

TEST(HistoryEntryTest, ExistingFileIsGoneOnceTheFileIsMoved) {
  Sandbox sandbox;
  HistoryEntry entry = finished();
  entry.fileURL = sandbox.write(QStringLiteral("Downloads/Interview (captions).mp4"), "video");
  EXPECT_EQ(entry.existingFile(), entry.fileURL);
  // The entry still names the old path, so the answer has to come from the disk at the time of the
  // call.
  ASSERT_TRUE(QFile::rename(*entry.fileURL, sandbox.file(QStringLiteral("Elsewhere.mp4"))));
  EXPECT_EQ(entry.existingFile(), std::nullopt);
  entry.fileURL.reset();
  EXPECT_EQ(entry.existingFile(), std::nullopt);
}

TEST(HistoryEntryTest, DaysSplitAtMidnightOfTheZoneAndListNewestFirst) {
  const QTimeZone zone(3600);  // UTC+1: local midnight is 23:00 UTC
  auto at = [](const char* utc) {
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    return entry;
  };
  // One minute apart but on two local days: 22:59:30 UTC is 23:59:30 on 1 March in this zone, and
  // 23:00:30 UTC is 00:00:30 on 2 March.
  const HistoryEntry beforeMidnight = at("2026-03-01T22:59:30Z");
  const HistoryEntry afterMidnight = at("2026-03-01T23:00:30Z");
  const HistoryEntry sameDayLater = at("2026-03-02T20:00:00Z");
  const HistoryEntry older = at("2026-02-27T10:00:00Z");

  const auto days = HistoryDay::group({afterMidnight, older, beforeMidnight, sameDayLater}, zone);
  ASSERT_EQ(days.size(), 3);
  EXPECT_EQ(days[0].id, QDateTime(QDate(2026, 3, 2), QTime(0, 0), zone));
  // Days are sorted newest first, but the entries of a day keep the order they were passed in:
  // afterMidnight stays ahead of sameDayLater although it is the earlier one.
  EXPECT_EQ(days[0].entries, (QList<HistoryEntry>{afterMidnight, sameDayLater}));
  EXPECT_EQ(days[1].id, QDateTime(QDate(2026, 3, 1), QTime(0, 0), zone));
  EXPECT_EQ(days[1].entries, QList<HistoryEntry>{beforeMidnight});
  EXPECT_EQ(days[2].entries, QList<HistoryEntry>{older});
  EXPECT_TRUE(HistoryDay::group({}, zone).isEmpty());
}

// Entries a little under an hour apart, newest first, across both clock
// changes of a zone: each lands on the day its own time has there.
TEST(HistoryEntryTest, DaysOfAHistoryAcrossClockChangesMatchEachEntrysOwnDay) {
  const QTimeZone berlin("Europe/Berlin");
  for (const QDate& change : {QDate(2026, 3, 29), QDate(2026, 10, 25)}) {
    SCOPED_TRACE(change.toString(Qt::ISODate).toStdString());
    QList<HistoryEntry> entries;
    // 119 steps of 3500 seconds reach back about 4.8 days, from 01:30 two days after the change to
    // well before it. The day of the change has 23 hours in March and 25 in October, so grouping
    // by fixed 24-hour spans would put entries near midnight on the wrong day.
    const QDateTime last = QDateTime(change.addDays(2), QTime(1, 30), berlin).toUTC();
    for (int i = 0; i < 120; ++i) {
      HistoryEntry entry;
      entry.id = QUuid::createUuid();
      entry.date = last.addSecs(-qint64(i) * 3500);
      entries << entry;
    }
    std::map<QDate, QList<HistoryEntry>> expected;
    // Works out each entry's day by itself, without the grouping under test. The map sorts days
    // oldest first, hence the reverse walk below, and appending keeps the entries newest first
    // within a day.
    for (const HistoryEntry& entry : entries) expected[entry.date.toTimeZone(berlin).date()] << entry;
    const QList<HistoryDay> days = HistoryDay::group(entries, berlin);
    ASSERT_EQ(days.size(), qsizetype(expected.size()));
    auto want = expected.rbegin();
    for (const HistoryDay& day : days) {
      SCOPED_TRACE(day.id.toString(Qt::ISODate).toStdString());
      EXPECT_EQ(day.id, want->first.startOfDay(berlin));
      EXPECT_EQ(day.entries, want->second);
      ++want;
    }
  }
}

}  // namespace
