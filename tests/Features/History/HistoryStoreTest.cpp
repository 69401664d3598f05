/*
 * Exercises a history kept in memory, newest first, and in a file of one JSON record per line,
 * oldest first. A change shows in entries() at once while the file is written behind it, so tests
 * call flush() or let the store go before they read the file. Recording appends a line where it
 * can; removing and clearing write the file anew. The later tests press on that background writing
 * with rapid changes against a concurrent reader, failing writes and a killed process, comparing
 * what is on disk with the states the history went through.
 */
#include "Features/History/HistoryStore.h"

#include "Core/StoredFile.h"
#include "Support/ChildProcess.h"
#include "Support/Sandbox.h"
#include "Support/SaveFailure.h"
#include "Support/SignalCounter.h"
#include "Support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// A file that can't be opened gives the same empty result as an empty one, so a test that cares
// about the difference has to check existence too.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Entries share one date unless given another, so their order in a list comes from their place in
// the file and not from the date.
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

QStringList titles(const QList<HistoryEntry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.title;
  return out;
}
QStringList titles(const HistoryStore& store) { return titles(store.entries()); }

// The n-th of a long history: its id and title follow from n.
HistoryEntry numbered(int n) {
  HistoryEntry e = entry("", "", 800000000 + n * 600);
  e.id = QUuid(uint(n + 1), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0);
  e.title = QStringLiteral("Export %1.mp4").arg(n);
  e.fileURL = QStringLiteral("/home/a/Exports/Export %1.mp4").arg(n);
  e.fileSize = 1'500'000 + n;
  return e;
}

// The file of a history, oldest line first, as the store writes it whole.
QByteArray fileOf(const QList<HistoryEntry>& newestFirst) {
  QByteArray bytes;
  for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) bytes += line(*it);
  return bytes;
}

// Newest first like entries(): numberedHistory(0, 300) starts with number 299 and ends with 0.
QList<HistoryEntry> numberedHistory(int from, int count) {
  QList<HistoryEntry> list;
  for (int n = from + count - 1; n >= from; --n) list.append(numbered(n));
  return list;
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
  // Titles are listed from the last line up, and an id already met is skipped on the way: the
  // lines "first a", "b", "second a" give "second a", "b". A line that doesn't decode costs just
  // itself, and a missing final line end costs nothing.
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
  // Opening a store must leave the disk alone; the missing folders come with the first record.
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
  // The old line of the id stays in the file, so recording needs no rewrite. Reading settles the
  // duplicate by letting the later line win, which is why the reopened store below must match the
  // one in memory.
  EXPECT_EQ(readAll(path()), line(entry(idA, "a")) + line(entry(idB, "b")) + line(retried));
  EXPECT_EQ(HistoryStore(path()).entries(), store.entries());

  // An equal list notifies nobody, but the line is still appended.
  store.record(retried);
  store.flush();
  EXPECT_EQ(spy.count(), 1);
  // Two lines to start with and one for each of the two records, the equal one included.
  EXPECT_EQ(readAll(path()).count('\n'), 4);
}

TEST_F(HistoryStoreTest, ACutShortLastLineNeverSwallowsTheNextRecord) {
  // The second tail stops after 40 bytes, inside the id, so it can never decode. The first is a
  // whole record that lacks just its line end and must still be read.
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
    // The temporary store is gone at the end of this statement, and its destructor finishes the
    // write, so the file can be read on the next line without flush().
    HistoryStore(path()).record(entry(idC, "c"));
    // A line end goes in before the new record. Without it the record would join the tail on one
    // line and both would be lost to the reader.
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
  // The rewrite holds just what is in memory, so the broken line and the older record of the
  // repeated id go along with the removed one.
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
  // readAll() would give the same for a missing file, so existence is checked on its own: clearing
  // empties the file and doesn't delete it.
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

namespace {

// Changes made one right after the other.
struct RapidChanges {
  const char* name;
  std::function<void(HistoryStore&, int step)> change;
  int steps;
};

// The store starts with numbers 0 to 299. Removing every third one up to 177 therefore always hits
// an entry, and numbers from 1000 are new to it. Before the clear at step 20, records reuse the
// ids 0 to 19, so they move entries to the top instead of adding any. In the mixed row two records
// come before each removal, so the list never runs empty under the modulo.
const RapidChanges rapidChanges[] = {
    {"removes", [](HistoryStore& s, int step) { s.remove(numbered(step * 3).id); }, 60},
    {"records", [](HistoryStore& s, int step) { s.record(numbered(1000 + step)); }, 60},
    {"records and removes",
     [](HistoryStore& s, int step) {
       if (step % 3 == 2) s.remove(s.entries()[step % s.entries().size()].id);
       else s.record(numbered(1000 + step));
     },
     90},
    {"a clear among records",
     [](HistoryStore& s, int step) {
       if (step == 20) s.clear();
       else s.record(numbered(step < 20 ? step : 1000 + step));
     },
     60},
};

}  // namespace

// Every change goes to the file in the order made: a reader of the file at any
// moment finds a history that was, never one older than what it read before,
// and after the last change (flushed, or the store gone as at quit) the file
// holds exactly the history in memory.
TEST_F(HistoryStoreTest, RapidChangesReachTheFileInOrderAndTheLastOneWhole) {
  for (const bool atQuit : {false, true}) {
    for (const RapidChanges& row : rapidChanges) {
      SCOPED_TRACE(std::string(row.name) + (atQuit ? ", store gone" : ", flushed"));
      sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), fileOf(numberedHistory(0, 300)));
      auto store = std::make_unique<HistoryStore>(path());
      // Every state the history passes through, in order, starting with the one read from the
      // file. What the reader finds is looked up here.
      QList<QList<HistoryEntry>> states{store->entries()};

      std::atomic<bool> done = false;
      // Filled by the reader thread without a lock, so it must not be touched here until that
      // thread is joined.
      QList<QList<HistoryEntry>> seen;
      std::thread reader([&] {
        while (!done) seen.append(HistoryStore(path()).entries());
      });
      for (int step = 0; step < row.steps; ++step) {
        row.change(*store, step);
        states.append(store->entries());
        // Bursts with short gaps: some changes land while a write runs, some after.
        if (step % 4 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Copied before the store may be destroyed, which in the quit case is what has to bring the
      // last changes to the file.
      const QList<HistoryEntry> last = store->entries();
      if (atQuit) store.reset();
      else store->flush();
      // Set after the last write has ended, so the reader is still at work while the file is being
      // brought up to date.
      done = true;
      reader.join();

      const QList<HistoryEntry> written = HistoryStore(path()).entries();
      EXPECT_EQ(titles(written), titles(last));
      EXPECT_TRUE(written == last);
      // Index of the state last matched. The search starts there and not one further, as the
      // reader may find the same state twice. Finds of states 0, 0, 4 pass; a 2 after the 4 runs
      // off the end and fails, because the file would have gone back in time.
      qsizetype at = 0;
      for (const QList<HistoryEntry>& found : seen) {
        qsizetype match = at;
        while (match < states.size() && states[match] != found) ++match;
        ASSERT_LT(match, states.size()) << "a history that never was, or older than one read before: "
                                        << titles(found).join(", ").toStdString();
        at = match;
      }
      if (!atQuit) {
        EXPECT_TRUE(store->saveError().isEmpty());
      }
    }
  }
}

// A write that fails is said through saveError() once its thread has ended it,
// the file staying as it was; the next change that is written clears it and
// brings the file up to date.
TEST_F(HistoryStoreTest, AFailedWriteIsReportedAndClearedByTheNextOneThatWorks) {
  for (const SaveFailure::Kind kind : {SaveFailure::Kind::fullDisk, SaveFailure::Kind::readOnlyFolder}) {
    SCOPED_TRACE(SaveFailure::name(kind));
    sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), fileOf(numberedHistory(0, 20)));
    const QByteArray before = readAll(path());
    HistoryStore store(path());
    SignalCounter reported(&store, &HistoryStore::saveErrorChanged);
    {
      // Writes fail for as long as this object lives; the end of the block lets them through
      // again.
      const SaveFailure failure(kind, {QFileInfo(path()).path()});
      store.remove(numbered(5).id);
      store.record(numbered(100));
      ASSERT_TRUE(TestSupport::waitUntil([&] { return !store.saveError().isEmpty(); }, 5000));
      // Has to happen while writes still fail. A write left pending could succeed after the block
      // and change the file that is compared with before.
      store.flush();
    }
    // Two changes failed but the message changed once; the second signal below comes from its
    // clearing.
    EXPECT_EQ(reported.count(), 1);
    EXPECT_TRUE(store.saveError().startsWith(QStringLiteral("Tessik couldn't save the history")))
        << store.saveError().toStdString();
    EXPECT_EQ(readAll(path()), before);

    store.record(numbered(101));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store.saveError().isEmpty(); }, 5000));
    EXPECT_EQ(reported.count(), 2);
    // Appending number 101 alone would leave out the removal of 5 and the record of 100, so after
    // a failure the file has to catch up with everything in memory.
    EXPECT_EQ(readAll(path()), fileOf(store.entries())) << "the whole history, the changes that failed too";
  }
}

// A kill while the file is being written, at any moment, leaves a history the
// user had, and nothing beside it that the next start does not clear away.
TEST_F(HistoryStoreTest, AKillDuringWritesLeavesAHistoryThatWas) {
  constexpr int records = 400, steps = 200;
  // The folder is looked at as a whole at the end, since an interrupted write may leave another
  // file next to the history.
  const QString folder = QFileInfo(path()).path();
  // The history after each step: the newest record removed, then a new one recorded.
  QList<QList<HistoryEntry>> states{numberedHistory(0, records)};
  for (int step = 0; step < steps; ++step) {
    QList<HistoryEntry> next = states.back();
    next.removeFirst();
    states.append(next);
    next.prepend(numbered(1000 + step));
    states.append(next);
  }
  // The child sleeps 200 times for 200 microseconds, at least 40 ms in all, so the short delays
  // tend to strike amid the changes and the longest one near or after their end.
  for (const int killAfterMs : {10, 30, 60, 200}) {
    SCOPED_TRACE(killAfterMs);
    sandbox.write(QStringLiteral(".local/share/Tessik/history.jsonl"), fileOf(states.front()));
    ChildProcess::Running child([&](const ChildProcess::Running::Say& say) {
      // Never destroyed: the kill comes first.
      auto* store = new HistoryStore(path());
      say("ready");
      for (int step = 0; step < steps; ++step) {
        store->remove(store->entries().first().id);
        store->record(numbered(1000 + step));
        ::usleep(200);
      }
      say("done");
    });
    // The delay counts from here, once the child has its store open; otherwise a slow start could
    // use it up before the first change.
    ASSERT_EQ(child.next(), "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
    child.kill();

    const QList<HistoryEntry> left = HistoryStore(path()).entries();
    // Which state it is doesn't matter, because changes not yet written are lost with the process.
    // A mix of two states or a cut list would not be found.
    EXPECT_TRUE(states.contains(left)) << titles(left).join(", ").toStdString();
    StoredFile::removeLeftovers(folder);
    // Hidden files are listed too, so a leftover with a leading dot can't slip by.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"history.jsonl"});
  }
}
