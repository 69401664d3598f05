/*
 * Checks the life of the scratch folders: WorkDirectory creates them beside a destination, removes
 * them one by one or all at quitting, and clears at the next start what a killed process left. The
 * process keeps track of its own folders, and a journal on disk carries that knowledge over to
 * later starts. The last test plays this through with a forked child that runs a real export and
 * is killed in the middle of it.
 */
#include "Core/WorkDirectory.h"

#include "Core/ProcessRunner.h"
#include "Features/Captions/Export/CaptionExporter.h"
#include "Support/ChildProcess.h"
#include "Support/CompositionFixtures.h"
#include "Support/MediaFixtures.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(WorkDirectoryTest, CreatesDistinctEmptyFoldersAndRemovesThemWithContents) {
  Sandbox sandbox;
  const QString destination = sandbox.file("Exports/x");
  // The destination must exist, otherwise both folders would come from the fallback tested below.
  QDir().mkpath(QFileInfo(destination).path());
  const QString a = WorkDirectory::create(QFileInfo(destination).path());
  const QString b = WorkDirectory::create(QFileInfo(destination).path());
  EXPECT_NE(a, b);
  for (const QString& folder : {a, b}) {
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
  }
  QDir(a).mkpath("nested/deeper");
  QFile f(a + "/nested/deeper/out.mp4");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  WorkDirectory::remove(a);
  EXPECT_FALSE(QFileInfo::exists(a));
  WorkDirectory::remove(a);  // already gone: no error
  WorkDirectory::remove(b);
}

// A destination that doesn't exist is not an error: the folder is made in the system's temporary
// folder instead.
TEST(WorkDirectoryTest, MissingDestinationFallsBackToTheTemporaryFolder) {
  Sandbox sandbox;
  const QString folder = WorkDirectory::create(sandbox.file("does/not/exist"));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("tessik-"));
  EXPECT_EQ(QFileInfo(folder).path(), QDir::tempPath());
  WorkDirectory::remove(folder);
}

TEST(WorkDirectoryTest, RemoveAllDeletesOnlyFoldersStillRegistered) {
  Sandbox sandbox;
  const QString kept = WorkDirectory::create(sandbox.home());
  const QString removed = WorkDirectory::create(sandbox.home());
  // Removing also forgets the path, which is what protects the folder made at the same place next.
  WorkDirectory::remove(removed);
  // Something else now lives at the forgotten path; quitting must not touch it.
  ASSERT_TRUE(QDir().mkpath(removed + "/user"));
  WorkDirectory::removeAll();
  EXPECT_FALSE(QFileInfo::exists(kept));
  EXPECT_TRUE(QFileInfo::exists(removed + "/user"));
  // No longer registered, so the test has to delete it itself.
  QDir(removed).removeRecursively();
}

TEST(WorkDirectoryTest, AKilledExportLeavesNoFolderAfterTheNextStartAndNoHelperRunning) {
  Sandbox sandbox;
  MediaFixtures::Video options;
  options.width = 64;
  options.height = 48;
  const QString clip = MediaFixtures::video(sandbox.file("media"), "clip", options);
  const QString exports = sandbox.file("Exports");
  ASSERT_TRUE(QDir().mkpath(exports));
  // Not recorded by anyone: never removed, whatever its name.
  ASSERT_TRUE(QDir().mkpath(exports + "/.tessik-mine"));

  // The child reports back through say, and the parent reads those messages in order with
  // child.next().
  ChildProcess::Running child([&](const ChildProcess::Running::Say& say) {
    CaptionExportPlan plan;
    plan.kind = CaptionExportKind::video({.cleanVoice = true});
    plan.media = CompositionFixtures::media(clip, true, true, {64, 48});
    plan.map = TimeMap(2, {{0, 2}});
    plan.directory = exports;
    plan.stem = "clip";
    CaptionExporter::Services services;
    // The clean-voice pass: a helper writing into the scratch folder until it is
    // stopped, silently, so that no broken pipe ends it either.
    services.cleanVoice = [&](const QString&, const QString& folder, const auto&, std::stop_token stop) {
      // -re paces the input at real time, so 600 s of silence keep the helper busy for ten
      // minutes, long past the kill.
      const auto run = ProcessRunner::start(QStringLiteral(TESSIK_REAL_FFMPEG),
                                            {"-nostdin", "-nostats", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", "anullsrc", "-t", "600", "-y",
                                             folder + "/voice.wav"});
      // Said only after the start, so once the parent has the folder's name, the helper has been
      // launched.
      say(QFile::encodeName(folder));
      // If the stop was requested already, the callback runs right here in the constructor, so an
      // early stop isn't missed.
      std::stop_callback onStop(stop, [&] { run.handle->terminate(); });
      // Blocks until the helper's output ends, which keeps the export inside this pass.
      while (run.lines->next()) {
      }
      return folder + "/voice.wav";
    };
    try {
      CaptionExporter::run(plan, {}, {}, services);
    } catch (...) {
    }
    // If the export fails before the pass, this is the first message, and the folder check in the
    // parent fails instead of waiting for a name.
    say("ended");
  });
  const QString folder = QFile::decodeName(child.next());
  ASSERT_FALSE(folder.isEmpty());
  ASSERT_TRUE(QFileInfo(folder).isDir());
  // Made after the fork, so that it goes into this process's own journal.
  const QString ours = WorkDirectory::create(exports);
  QList<pid_t> helpers;
  // The list must be taken while the child lives: once it is dead, its helpers are no longer its
  // children and can't be found through its pid.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !(helpers = ChildProcess::childrenOf(child.pid())).isEmpty(); }, 5000));

  child.kill();
  for (pid_t helper : helpers) EXPECT_TRUE(ChildProcess::ended(helper)) << "helper " << helper << " outlived its parent";
  EXPECT_TRUE(QFileInfo(folder).isDir()) << "nothing cleaned it up yet";

  // The journal decides, not the name: the dead child's folder goes, together with its journal,
  // while this process's folder and the unrecorded one stay.
  WorkDirectory::removeLeftovers();  // the next start
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo(ours).isDir()) << "this running copy's folder stays";
  EXPECT_TRUE(QFileInfo(exports + "/.tessik-mine").isDir());
  EXPECT_EQ(QDir(WorkDirectory::journalFolder()).entryList({"*.journal"}, QDir::Files).size(), 1)
      << "only this copy's journal is left";
  WorkDirectory::remove(ours);
}
