#include "Features/History/HistoryStore.h"

#include "Support/Sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "Support/SignalCounter.h"

#include <gmock/gmock.h>

namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

HistoryEntry entry(const char* id, const char* title, double date = 800000000) {
  HistoryEntry e;
  e.id = QUuid::fromString(QString::fromLatin1(id));
  e.date = QDateTime::fromMSecsSinceEpoch(978307200000 + qint64(date * 1000), Qt::UTC);
  e.title = QString::fromLatin1(title);
  e.label = QStringLiteral("SRT");
  return e;
}

const char* const idA = "AAAAAAAA-0000-4000-8000-000000000001";
const char* const idB = "BBBBBBBB-0000-4000-8000-000000000002";
const char* const idC = "CCCCCCCC-0000-4000-8000-000000000003";

QByteArray line(const HistoryEntry& e) { return toJsonLine(e) + '\n'; }

QStringList titles(const HistoryStore& store) {
  QStringList out;
  for (const auto& e : store.entries()) out << e.title;
  return out;
}

class HistoryStoreTest : public ::testing::Test {
protected:
  QString path() const { return sandbox.file(QStringLiteral(".local/share/Tessik/history.jsonl")); }
  Sandbox sandbox;
};

TEST_F(HistoryStoreTest, TheDefaultFileLivesInApplicationSupport) {
  EXPECT_EQ(HistoryStore::defaultFile(), sandbox.home() + QStringLiteral("/.local/share/Tessik/history.jsonl"));
}

TEST_F(HistoryStoreTest, ReadsFilesNewestLineFirstSkippingWhatDoesNotDecode) {
  const struct {
    const char* name;
    QByteArray contents;
    QStringList titles;
  } rows[] = {
      {"one golden line", line(entry(idA, "a")), {"a"}},
      {"damaged line in the middle",
       line(entry(idA, "a")) + "{\"id\":\"BBBB\",\"tool\":\n" + line(entry(idC, "c")),
       {"c", "a"}},
      {"last line of an id wins",
       line(entry(idA, "first a")) + line(entry(idB, "b")) + line(entry(idA, "second a")),
       {"second a", "b"}},
      {"blank lines and no final line end",
       "\n\n" + line(entry(idA, "a")) + "\n\n" + toJsonLine(entry(idB, "b")),
       {"b", "a"}},
      {"file order, not date order",
       line(entry(idA, "newest date", 900000000)) + line(entry(idB, "oldest date", 100)),
       {"oldest date", "newest date"}},
      {"not JSON at all", "\x89PNG\r\n\x1a\n garbage", {}},
      {"empty file", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), row.contents);
    HistoryStore store(path());
    EXPECT_EQ(titles(store), row.titles);
    // Reading never rewrites the file.
    EXPECT_EQ(readAll(path()), row.contents);
  }
}

TEST_F(HistoryStoreTest, AMissingFileGivesAnEmptyHistoryAndTheFirstRecordCreatesIt) {
  const QString fresh = sandbox.home() + QStringLiteral("/fresh/Tessik/history.jsonl");
  HistoryStore store(fresh);
  EXPECT_TRUE(store.entries().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(fresh).path()));

  store.record(entry(idA, "a"));
  store.flush();
  EXPECT_EQ(readAll(fresh), line(entry(idA, "a")));
}

TEST_F(HistoryStoreTest, RecordingAnIdAgainListsItOnceAtTheTopAndAppends) {
  sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), line(entry(idA, "a")) + line(entry(idB, "b")));
  HistoryStore store(path());
  SignalCounter spy(&store, &HistoryStore::entriesChanged);

  HistoryEntry retried = entry(idA, "a again");
  retried.error = QStringLiteral("Something went wrong.");
  store.record(retried);
  EXPECT_EQ(titles(store), (QStringList{"a again", "b"}));
  EXPECT_EQ(spy.count(), 1);
  store.flush();
  EXPECT_EQ(readAll(path()), line(entry(idA, "a")) + line(entry(idB, "b")) + line(retried));
  EXPECT_EQ(HistoryStore(path()).entries(), store.entries());

  // An equal list notifies nobody, but the line is still appended.
  store.record(retried);
  store.flush();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(readAll(path()).count('\n'), 4);
}

TEST_F(HistoryStoreTest, ACutShortLastLineNeverSwallowsTheNextRecord) {
  const struct {
    const char* name;
    QByteArray tail;
    QStringList titles;
  } rows[] = {
      {"complete record without its line end", toJsonLine(entry(idB, "b")), {"c", "b", "a"}},
      {"record cut mid-way", toJsonLine(entry(idB, "b")).left(40), {"c", "a"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), line(entry(idA, "a")) + row.tail);
    HistoryStore(path()).record(entry(idC, "c"));
    EXPECT_EQ(readAll(path()), line(entry(idA, "a")) + row.tail + '\n' + line(entry(idC, "c")));
    EXPECT_EQ(titles(HistoryStore(path())), row.titles);
  }
}

TEST_F(HistoryStoreTest, RemovingRewritesTheFileCompactedOldestFirst) {
  sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"),
                line(entry(idA, "a")) + "broken\n" + line(entry(idB, "b")) + line(entry(idA, "a2")) +
                    line(entry(idC, "c")));
  HistoryStore store(path());
  store.remove(QUuid::fromString(QString::fromLatin1(idB)));
  EXPECT_EQ(titles(store), (QStringList{"c", "a2"}));
  store.flush();
  EXPECT_EQ(readAll(path()), line(entry(idA, "a2")) + line(entry(idC, "c")));

  SignalCounter spy(&store, &HistoryStore::entriesChanged);
  store.remove(QUuid::createUuid());
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(HistoryStoreTest, ClearingLeavesAnEmptyFileThatReadsBackEmpty) {
  sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), line(entry(idA, "a")) + line(entry(idB, "b")));
  HistoryStore store(path());
  store.clear();
  EXPECT_TRUE(store.entries().isEmpty());
  store.flush();
  EXPECT_TRUE(QFileInfo::exists(path()));
  EXPECT_EQ(QFileInfo(path()).size(), 0);
  EXPECT_TRUE(HistoryStore(path()).entries().isEmpty());
}

TEST_F(HistoryStoreTest, AnUnwritableFileKeepsTheChangeInMemory) {
  // A folder where the file should be: neither appending nor rewriting can write.
  const QString blocked = sandbox.file(QStringLiteral("blocked/history.jsonl"));
  QDir().mkpath(blocked);
  HistoryStore store(blocked);
  store.record(entry(idA, "a"));
  store.record(entry(idB, "b"));
  EXPECT_EQ(titles(store), (QStringList{"b", "a"}));
  EXPECT_TRUE(QFileInfo(blocked).isDir());
}

}  // namespace
