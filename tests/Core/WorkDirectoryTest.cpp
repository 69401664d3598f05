#include "Core/WorkDirectory.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(WorkDirectoryTest, CreatesDistinctEmptyFoldersAndRemovesThemWithContents) {
  Sandbox sandbox;
  const QString destination = sandbox.file("Exports/x");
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
  WorkDirectory::remove(removed);
  // Something else now lives at the forgotten path; quitting must not touch it.
  ASSERT_TRUE(QDir().mkpath(removed + "/user"));
  WorkDirectory::removeAll();
  EXPECT_FALSE(QFileInfo::exists(kept));
  EXPECT_TRUE(QFileInfo::exists(removed + "/user"));
  QDir(removed).removeRecursively();
}
