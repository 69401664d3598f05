/*
 * Checks how OutputFiles names finished files and puts them in the user's folder. limited shortens
 * a stem so that it fits with its suffix; place moves a work file to the first free numbered name
 * and returns that path. Each test builds its folders in a Sandbox and compares bytes as well as
 * names, so an overwritten file would show. The later tests cover simultaneous placements, a move
 * between volumes and destinations that cannot be used.
 */
#include "Core/OutputFiles.h"

#include "Core/Errors.h"

#include "Support/FileBytes.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

QString repeated(const QString& piece, int times) {
  QString result;
  for (int i = 0; i < times; ++i) result += piece;
  return result;
}

// Creates missing parent folders first, and returns the path so a call can stand where a path is
// needed.
QString write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}


}

TEST(OutputFilesTest, LimitedKeepsWholeCharactersWithinTheBudget) {
  const QString emoji = QStringLiteral("🎬");  // 2 UTF-16 units, 4 bytes
  const QString family = QStringLiteral("👩‍👩‍👧");  // one character of 8 units
  // Stem and suffix share 230 UTF-16 units, with at least one left for the stem: 300 letters and a
  // 15-unit suffix leave 215. A 225-unit suffix leaves 5, enough for two emoji of 2 units but not
  // a third, and too few for the 8-unit family, which is dropped whole.
  const struct {
    const char* name;
    QString stem;
    QString suffix;
    QString expected;
  } rows[] = {
      {"short stem unchanged", "Talk", " (captions).mp4", "Talk"},
      {"300 letters, 15-unit suffix", repeated("a", 300), repeated("s", 15), repeated("a", 215)},
      {"suffix of 229 leaves 1", "abc", repeated("s", 229), "a"},
      {"suffix of 230 or more leaves 1", "abc", repeated("s", 240), "a"},
      {"two-unit characters never halved", repeated(emoji, 10), repeated("s", 225), repeated(emoji, 2)},
      {"first character too long gives empty", family + "x", repeated("s", 225), ""},
      {"combining mark stays with its letter", repeated(QStringLiteral("e\u0301"), 5), repeated("s", 225),
       repeated(QStringLiteral("e\u0301"), 2)},
      // 230 units of CJK text are 690 bytes: the byte cap of a Linux name is the tighter one.
      {"wide text kept within 255 bytes", repeated(QStringLiteral("字"), 300), ".srt",
       repeated(QStringLiteral("字"), 80)},
      {"empty stem", "", ".txt", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString result = OutputFiles::limited(row.stem, row.suffix);
    EXPECT_EQ(result, row.expected);
    // The wide row comes closest: 80 characters of 3 bytes plus the 4 of ".srt" make 244, and one
    // more character would give 247.
    EXPECT_LE((result + row.suffix).toUtf8().size(), 245) << "room stays for a counter in a 255-byte name";
  }
}

TEST(OutputFilesTest, PlaceTakesTheFirstFreeName) {
  Sandbox sandbox;
  const QString destination = sandbox.file("Out/.keep");
  // Written only to bring the folder into being; the other files are added beside it.
  write(destination, "");
  const QString folder = QFileInfo(destination).path();
  write(folder + "/Talk.mp4", "old1");
  write(folder + "/Talk 2.mp4", "old2");
  // Leaves a gap at 3, so the test can tell the first free number from one past the highest.
  write(folder + "/Talk 4.mp4", "old4");
  const QString work = sandbox.file("Work/result.mp4");
  write(work, "new");
  const QString placed = OutputFiles::place(work, folder, "Talk", "mp4");
  EXPECT_EQ(placed, folder + "/Talk 3.mp4");
  EXPECT_EQ(TestSupport::readAll(placed), "new");
  // Placing moves the work file, which is why it has to be written again before the second call.
  EXPECT_FALSE(QFileInfo::exists(work));
  EXPECT_EQ(TestSupport::readAll(folder + "/Talk.mp4"), "old1");
  EXPECT_EQ(TestSupport::readAll(folder + "/Talk 2.mp4"), "old2");
  EXPECT_EQ(TestSupport::readAll(folder + "/Talk 4.mp4"), "old4");

  write(work, "next");
  // 3 was filled by the first placement and 4 was taken from the start, so the search goes on to
  // 5.
  EXPECT_EQ(OutputFiles::place(work, folder, "Talk", "mp4"), folder + "/Talk 5.mp4");
}

// The stem is the user's own document name: it names one file inside the folder, whatever it holds.
TEST(OutputFilesTest, StemNeverLeavesTheFolder) {
  Sandbox sandbox;
  const QString folder = sandbox.file("Out/Inner");
  QDir().mkpath(folder);
  QDir().mkpath(sandbox.file("Elsewhere"));
  const QString elsewhere = sandbox.file("Elsewhere/x");
  QString flattened = elsewhere;
  flattened.replace('/', '-');
  // Separators and the NUL become dashes, so even an absolute path turns into one plain name.
  // QStringLiteral takes its length from the literal, which keeps the text after the NUL in the
  // string.
  const std::pair<QString, QString> rows[] = {
      {"../Outside", "..-Outside.mp4"},
      {"Interview 1/2", "Interview 1-2.mp4"},
      {elsewhere, flattened + ".mp4"},
      {QStringLiteral("nul\0byte"), "nul-byte.mp4"},
  };
  for (const auto& [stem, name] : rows) {
    SCOPED_TRACE(name.toStdString());
    const QString work = write(sandbox.file("Work/result.mp4"), "new");
    try {
      EXPECT_EQ(OutputFiles::place(work, folder, stem, "mp4"), folder + "/" + name);
    } catch (const TessikError& e) {
      ADD_FAILURE() << e.message().toStdString();
    }
  }
  // Hidden has to be included: "..-Outside.mp4" starts with a dot and would otherwise go
  // uncounted.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), std::size(rows));
  // A stem followed as a path would land here through "../", or in Elsewhere through the absolute
  // one. Inner is a folder and is not listed.
  EXPECT_EQ(QDir(sandbox.file("Out")).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(sandbox.file("Elsewhere")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(OutputFilesTest, FolderOfTheSameNameIsSkipped) {
  Sandbox sandbox;
  const QString folder = sandbox.home();
  QDir().mkpath(folder + "/Clip.srt");
  const QString work = write(sandbox.file("w/x.srt"), "subs");
  // A directory occupies the name just as a file does, and nothing is moved into it.
  EXPECT_EQ(OutputFiles::place(work, folder, "Clip", "srt"), folder + "/Clip 2.srt");
}

TEST(OutputFilesTest, SimultaneousPlacementsNeverShareAName) {
  Sandbox sandbox;
  const QString folder = sandbox.home() + "/Dest";
  QDir().mkpath(folder);
  std::vector<std::future<QString>> placing;
  for (int i = 0; i < 12; ++i) {
    // Each file holds its own number, so a lost or overwritten one shows up as fewer than 12
    // distinct contents.
    const QString work = write(sandbox.file(QStringLiteral("w%1/file.txt").arg(i)), QByteArray::number(i));
    // launch::async forces real threads; the default policy could run the calls one after another
    // at get().
    placing.push_back(std::async(std::launch::async, [=] { return OutputFiles::place(work, folder, "Same", "txt"); }));
  }
  QSet<QString> names;
  QSet<QByteArray> contents;
  for (auto& p : placing) {
    const QString path = p.get();
    names.insert(QFileInfo(path).fileName());
    contents.insert(TestSupport::readAll(path));
  }
  EXPECT_EQ(names.size(), 12);
  EXPECT_EQ(contents.size(), 12);
  EXPECT_TRUE(names.contains("Same.txt"));
  // Twelve files use "Same" and then 2 to 12, so this name is reached without skipping a number.
  EXPECT_TRUE(names.contains("Same 12.txt"));
}

TEST(OutputFilesTest, MoveAcrossVolumesCopiesAndRemovesTheOriginal) {
  Sandbox sandbox;
  // /dev/shm is a tmpfs of its own on Linux; without it the test has nothing to cross.
  QTemporaryDir other(QStringLiteral("/dev/shm/tessik-test-XXXXXX"));
  if (!other.isValid() || QStorageInfo(other.path()) == QStorageInfo(sandbox.home()))
    GTEST_SKIP() << "no second volume";
  const QString work = write(other.filePath("render.mov"), "frames");
  // Occupies the plain name, so numbering is exercised on the cross-volume path too, where a
  // rename cannot work.
  write(sandbox.home() + "/Clip.mov", "taken");
  const QString placed = OutputFiles::place(work, sandbox.home(), "Clip", "mov");
  EXPECT_EQ(placed, sandbox.home() + "/Clip 2.mov");
  EXPECT_EQ(TestSupport::readAll(placed), "frames");
  EXPECT_FALSE(QFileInfo::exists(work));
  // Hidden files are listed as well, so a temporary copy under a dot name would be noticed.
  const QStringList left = QDir(sandbox.home()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_EQ(left, (QStringList{"Clip 2.mov", "Clip.mov"})) << "no partial copy is left behind";
}

TEST(OutputFilesTest, UnusableDestinationFailsAndKeepsTheFile) {
  Sandbox sandbox;
  const QString work = write(sandbox.file("w/out.mp4"), "data");
  const QString aFile = write(sandbox.file("not-a-folder"), "text");
  // Two ways to be unusable: a folder that does not exist, and a path that is an ordinary file.
  for (const QString& folder : {sandbox.home() + "/gone", aFile}) {
    SCOPED_TRACE(folder.toStdString());
    // On its own thread: a placement that never ends fails the test instead of hanging it.
    auto failed = std::make_shared<std::promise<bool>>();
    std::thread([failed, work, folder] {
      try {
        OutputFiles::place(work, folder, "Talk", "mp4");
        failed->set_value(false);
      } catch (const TessikError&) {
        failed->set_value(true);
      }
    }).detach();
    auto outcome = failed->get_future();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(outcome.get());
    // A failed placement must leave the finished work where it was, as it may be the only copy.
    EXPECT_EQ(TestSupport::readAll(work), "data");
  }
  EXPECT_EQ(TestSupport::readAll(aFile), "text");
}
