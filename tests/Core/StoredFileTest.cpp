/*
 * Checks that a stored file is replaced whole or left as it was. Each row of the saves table makes
 * a good file in the test's own process; a child process under a limit then tries to save over it,
 * and the old bytes, the folder's names and the reported error are compared. Other tests cover the
 * file's mode, pipes found where files belong, and the clean-up of what unfinished saves left
 * behind. That clean-up runs against a file lock, which marks a save still in progress.
 */
#include "Core/StoredFile.h"

#include "Core/Errors.h"
#include "Core/Places.h"
#include "Core/WhisperModels.h"
#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Features/Captions/Fonts/FontLibrary.h"
#include "Features/History/HistoryStore.h"
#include "Support/ChildProcess.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The marker keeps a missing file apart from an empty one.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden names are included because temporary files start with a dot, and System adds entries such
// as pipes.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Words start 0.5 seconds apart and last 0.4, so they never overlap. Every fourth one, from number
// 3 on, has a split after it.
CaptionWord word(int i) {
  CaptionWord w;
  w.id = QUuid::createUuid();
  w.text = QStringLiteral("word%1").arg(i);
  w.start = i * 0.5;
  w.end = i * 0.5 + 0.4;
  if (i % 4 == 3) w.breakAfter = CaptionWord::Break::split;
  return w;
}

CaptionDraft draftOf(int words) {
  CaptionDraft draft;
  draft.transcribed = true;
  for (int i = 0; i < words; ++i) draft.words.append(word(i));
  return draft;
}

// Entries are one second apart, so a higher number means a later date.
HistoryEntry entry(int i) {
  HistoryEntry e;
  e.id = QUuid::createUuid();
  e.date = QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1000, Qt::UTC);
  e.title = QStringLiteral("clip %1.mp4").arg(i);
  e.label = QStringLiteral("SRT");
  return e;
}

// Brings stores that keep their error as text to the same form as saves that throw: the message,
// or "saved" when there is none.
QByteArray errorOr(const QString& error) { return error.isEmpty() ? QByteArray("saved") : error.toUtf8(); }

QByteArray exportSubtitle(SubtitleFormat format, const QString& folder) {
  CaptionExportPlan plan;
  plan.kind = CaptionExportKind::subtitle(format);
  // The last of the 300 words ends at 299 * 0.5 + 0.4 = 149.9 seconds, so they all fit in the 200
  // kept here. The words alone, with one separator each, come to about 2290 bytes, well past the
  // usual limit of 1024.
  plan.map = TimeMap(200, {{0, 200}});
  plan.words = draftOf(300).words;
  plan.directory = folder;
  plan.stem = QStringLiteral("clip");
  try {
    CaptionExporter::run(plan, {}, {});
    return "saved";
  } catch (const TessikError& e) {
    return e.message().toUtf8();
  }
}

// One stored file or written output: made whole in the test, then replaced in
// a child process where the replacement cannot be written.
struct Save {
  const char* name;
  // Writes the existing file; returns its path.
  std::function<QString(Sandbox&)> prepare;
  // Saves over it in the child: the error the program reports, or "saved".
  std::function<QByteArray(const QString& path)> save;
  // How far the child may write, given the existing file's size.
  std::function<rlim_t(qint64)> limit = [](qint64) { return rlim_t(1024); };
};

void PrintTo(const Save& save, std::ostream* out) { *out << save.name; }

// What remains after one of these 30 records is removed is about 29/30 of the file, well past the
// limit of half its size set for HistoryRemove.
QString historyFile(Sandbox& sandbox) {
  const QString file = sandbox.file("Data/history.jsonl");
  HistoryStore history(file);
  for (int i = 0; i < 30; ++i) history.record(entry(i));
  return file;
}

QString subtitleFile(Sandbox& sandbox, const char* extension) {
  return sandbox.write(QStringLiteral("Out/clip.%1").arg(QLatin1String(extension)), "1\n00:00:00,000 --> 00:00:01,000\nold\n");
}

const Save saves[] = {
    {"Draft",
     [](Sandbox&) {
       DraftStore::save(draftOf(3), "k");
       return DraftStore::path("k");
     },
     [](const QString&) {
       // DraftStore reports a failure by throwing, so the message is turned into bytes here to be
       // compared outside the child.
       try {
         DraftStore::save(draftOf(200), "k");
         return QByteArray("saved");
       } catch (const TessikError& e) {
         return e.message().toUtf8();
       }
     }},
    {"Presets",
     [](Sandbox& sandbox) {
       const QString file = sandbox.file("Data/caption-presets.json");
       CaptionPresets(file).add(CaptionPreset::standard().style, "Mine");
       return file;
     },
     [](const QString& path) {
       CaptionPresets presets(path);
       // A name of 3000 characters alone takes the file past the 1024 bytes allowed.
       presets.add(CaptionPreset::standard().style, QString(3000, u'x'));
       return errorOr(presets.saveError());
     }},
    {"HistoryRemove", historyFile,
     [](const QString& path) {
       HistoryStore history(path);
       history.remove(history.entries().first().id);
       // Flushed before the error is read, so that the answer covers this save.
       history.flush();
       return errorOr(history.saveError());
     },
     [](qint64 size) { return rlim_t(size / 2); }},
    // The appended line fits in part: what was written of it is cut off again.
    {"HistoryAppend", historyFile,
     [](const QString& path) {
       // With the limit 20 bytes past the current size, the write starts and then breaks off
       // inside the new record.
       HistoryStore history(path);
       history.record(entry(99));
       history.flush();
       return errorOr(history.saveError());
     },
     [](qint64 size) { return rlim_t(size + 20); }},
    {"Srt", [](Sandbox& s) { return subtitleFile(s, "srt"); },
     [](const QString& path) { return exportSubtitle(SubtitleFormat::srt, QFileInfo(path).path()); }},
    {"Vtt", [](Sandbox& s) { return subtitleFile(s, "vtt"); },
     [](const QString& path) { return exportSubtitle(SubtitleFormat::vtt, QFileInfo(path).path()); }},
    {"Ass", [](Sandbox& s) { return subtitleFile(s, "ass"); },
     [](const QString& path) { return exportSubtitle(SubtitleFormat::ass, QFileInfo(path).path()); }},
    {"Txt", [](Sandbox& s) { return subtitleFile(s, "txt"); },
     [](const QString& path) { return exportSubtitle(SubtitleFormat::txt, QFileInfo(path).path()); }},
};

// The two fail at different points: a size limit lets a new file be created and stops it partway,
// while a read-only folder refuses the new file itself.
enum class Failure { fileSizeLimit, readOnlyFolder };

class FailedSaveTest : public testing::TestWithParam<std::tuple<Save, Failure>> {};

TEST_P(FailedSaveTest, LeavesTheOldFileWholeAndNothingBesideIt) {
  const auto& [save, failure] = GetParam();
  Sandbox sandbox;
  const QString path = save.prepare(sandbox);
  const QString folder = QFileInfo(path).path();
  const QByteArray before = bytesOf(path);
  const QStringList namesBefore = namesIn(folder);
  ASSERT_FALSE(before.isEmpty());

  ChildProcess::Limits limits;
  if (failure == Failure::fileSizeLimit) limits.fileSize = save.limit(before.size());
  // The file too: a record is appended to it in place.
  if (failure == Failure::readOnlyFolder) {
    // Root passes permission checks, so the modes below would stop nothing if the tests ran as
    // root and the child kept that right.
    limits.obeyPermissions = true;
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
  }
  // The limits apply in the child, so this process can still compare and tidy up. The modes are
  // put back right after, because files in a folder without write permission can't be removed with
  // the sandbox.
  const QByteArray reported = ChildProcess::run([&] { return save.save(path); }, limits);
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  ::chmod(QFile::encodeName(path).constData(), 0644);

  // A save that got through returns "saved" and fails here, so a limit that was too generous is
  // noticed.
  EXPECT_TRUE(reported.startsWith("Tessik couldn't")) << reported.constData();
  EXPECT_EQ(bytesOf(path), before);
  // A temporary file left behind by the failed save would appear as an extra name.
  EXPECT_EQ(namesIn(folder), namesBefore);
}

// Pairs each of the 8 saves with both failures, which gives 16 tests with names such as
// SrtReadOnlyFolder.
INSTANTIATE_TEST_SUITE_P(
    Files, FailedSaveTest, testing::Combine(testing::ValuesIn(saves),
                                            testing::Values(Failure::fileSizeLimit, Failure::readOnlyFolder)),
    [](const testing::TestParamInfo<FailedSaveTest::ParamType>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Failure::fileSizeLimit ? "FileSizeLimit" : "ReadOnlyFolder");
    });

TEST(StoredFileTest, ReplacesWholeKeepingTheModeAndRefusesWhatIsNotAFile) {
  Sandbox sandbox;
  const QString path = sandbox.write("Data/file.json", "old");
  // 0640 is neither the common 0644 nor the 0600 of a private temporary file, so a replacement
  // that got a fresh mode would show.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  StoredFile::write(path, "new content");
  EXPECT_EQ(bytesOf(path), "new content");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // st_mode also holds the file type; the mask leaves the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(namesIn(QFileInfo(path).path()), QStringList{"file.json"});

  // An absent file is an ordinary answer, not an error; the pipe below has to throw.
  EXPECT_EQ(StoredFile::read(sandbox.file("Data/absent")), std::nullopt);
  EXPECT_EQ(StoredFile::read(path), QByteArray("new content"));
  const QString pipe = sandbox.file("Data/pipe.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A pipe with no writer would block an ordinary open for ever.
  EXPECT_THROW(StoredFile::read(pipe), TessikError);
  EXPECT_THROW(StoredFile::write(QFileInfo(path).path(), "x"), TessikError) << "a folder is never replaced";
}

TEST(StoredFileTest, StoresFindAPipeWhereTheirFileBelongsUnreadable) {
  Sandbox sandbox;
  const QString presetsFile = sandbox.file("Data/caption-presets.json");
  const QString historyPath = sandbox.file("Data/history.jsonl");
  ASSERT_TRUE(QDir().mkpath(DraftStore::directory()));
  for (const QString& pipe : {presetsFile, historyPath, DraftStore::path("k")})
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

  // Nothing writes to these pipes, so a store that opened one in the ordinary way would hang the
  // test instead of coming up empty.
  EXPECT_TRUE(CaptionPresets(presetsFile).custom().isEmpty());
  EXPECT_TRUE(HistoryStore(historyPath).entries().isEmpty());
  EXPECT_EQ(DraftStore::read("k"), std::nullopt);
  EXPECT_TRUE(QFileInfo(DraftStore::path("k") + ".unreadable").exists()) << "moved aside, not written through";
}

}  // namespace

// What saves cut short by a kill left behind goes at the next start; a save
// that still runs keeps its file, and no other name is touched.
TEST(StoredFileTest, LeftoversOfUnfinishedSavesAreRemovedAtStart) {
  Sandbox sandbox;
  // A real save, so that the draft can be read back after the clean-up.
  DraftStore::save(draftOf(3), "k");
  const QString drafts = DraftStore::directory();
  const QString data = Places::applicationSupport();
  const QString previews = Places::caches() + "/FontPreviews";
  const QString models = WhisperModels::defaultDirectory();
  const QString fonts = FontLibrary::addedFolder();
  // Unfinished saves are named with a leading dot, the file's name, 12 lower-case hex digits and
  // ".tmp". Downloads end in ".part", and font copies in ".part-" and a UUID.
  const QStringList leftovers{drafts + "/.k.json.0123456789ab.tmp",
                              data + "/.history.jsonl.abcdef012345.tmp",
                              data + "/.caption-presets.json.000000000000.tmp",
                              previews + "/.Anton.ttf.9f9f9f9f9f9f.tmp",
                              models + "/ggml-base.bin.part",
                              fonts + "/.Mine.ttf.part-0f8fad5b-d9cb-469f-a165-70867728950e"};
  // Finished files and near misses: no leading dot, upper-case digits, 4 digits instead of 12, or
  // something after ".tmp". Loosening a name pattern in the clean-up would delete one of these.
  const QStringList others{drafts + "/k.json",
                           drafts + "/.k.json.unreadable",
                           drafts + "/notes.tmp",
                           drafts + "/k.json.0123456789ab.tmp",
                           drafts + "/.k.json.0123456789AB.tmp",
                           drafts + "/.k.json.0123.tmp",
                           drafts + "/.k.json.0123456789ab.tmp.old",
                           previews + "/Anton.ttf",
                           models + "/ggml-base.bin",
                           models + "/notes.part",
                           fonts + "/Mine.ttf",
                           fonts + "/.Mine.ttf.part-later"};
  // The draft saved above already exists and is skipped, as these filler bytes would make it
  // unreadable.
  for (const QString& path : leftovers + others)
    if (!QFileInfo::exists(path)) sandbox.write(QDir(sandbox.home()).relativeFilePath(path), "bytes");
  // A save in progress holds its temporary file locked.
  const QString running = sandbox.write(QDir(sandbox.home()).relativeFilePath(drafts + "/.k.json.fedcba987654.tmp"), "x");
  // A flock lock belongs to this one opening of the file, so it also holds against the clean-up,
  // which opens the file again in the same process. It has to last until the clean-up is over.
  const int held = ::open(QFile::encodeName(running).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // As the program starts.
  StoredFile::removeLeftovers(data);
  // The leftover preview lies one folder below the one passed here.
  StoredFile::removeLeftovers(Places::caches());
  WhisperModels::removeUnfinishedDownloads();
  FontLibrary::removeUnfinishedCopies();
  ::close(held);

  for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& path : others + QStringList{running}) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(DraftStore::read("k"));
}

// The clean-up never takes the file of a save that runs beside it.
TEST(StoredFileTest, SavesBesideTheCleanUpAllSucceed) {
  Sandbox sandbox;
  const QString path = sandbox.file("Data/record.json");
  std::atomic<bool> done = false;
  // Cleans the folder without pause while the saves run, to hit the moments when a temporary file
  // exists but has not yet replaced the old one.
  std::thread cleaner([&] {
    while (!done) StoredFile::removeLeftovers(QFileInfo(path).path());
  });
  // Failures are counted, not asserted, so the loop runs to its end and the thread is joined.
  // Destroying a thread that was not joined ends the program.
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      StoredFile::write(path, QByteArray::number(i).repeated(100));
    } catch (const TessikError&) {
      ++failures;
    }
  }
  done = true;
  cleaner.join();
  EXPECT_EQ(failures, 0);
  // The last save wins: "299" 100 times over, which is 300 bytes.
  EXPECT_EQ(bytesOf(path), QByteArray::number(299).repeated(100));
  EXPECT_EQ(namesIn(QFileInfo(path).path()), QStringList{"record.json"});
}
