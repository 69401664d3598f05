#include "Core/ToolPaths.h"

#include "Support/HelperFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

TEST(ToolPathsTest, BuildHelperFolderHoldsAllThreeHelpers) {
  for (const auto& [name, path] : {std::pair{"ffmpeg", ToolPaths::ffmpeg()}, {"ffprobe", ToolPaths::ffprobe()},
                                   {"whisper-cli", ToolPaths::whisper()}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->endsWith(QStringLiteral("/libexec/tessik/") + name));
    QProcess p;
    p.start(*path, {name == std::string("whisper-cli") ? "--help" : "-version"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
  }
}

TEST(ToolPathsTest, MissingOrNotExecutableHelperIsAbsent) {
  HelperFolder folder(/*withFfmpeg=*/true, /*withFfprobe=*/false);
  QFile plain(folder.path() + "/whisper-cli");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  folder.activate();
  EXPECT_TRUE(ToolPaths::ffmpeg().has_value());
  EXPECT_FALSE(ToolPaths::ffprobe().has_value());
  EXPECT_FALSE(ToolPaths::whisper().has_value());
}

TEST(ToolPathsTest, LookupIsCachedUntilTheFolderChanges) {
  HelperFolder folder(true, false);
  EXPECT_FALSE(ToolPaths::ffprobe().has_value());
  QFile::link(TESSIK_REAL_FFPROBE, folder.path() + "/ffprobe");
  EXPECT_FALSE(ToolPaths::ffprobe().has_value()) << "a helper added later is not found";
}
