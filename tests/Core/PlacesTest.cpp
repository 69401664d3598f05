/*
 * Checks the folders the program works with: data, cache and downloads under the sandbox's home,
 * resources and helpers relative to the program's own folder.
 */
#include "Core/Places.h"

#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>

TEST(PlacesTest, FollowsTheSandboxHome) {
  Sandbox sandbox;
  EXPECT_EQ(Places::applicationSupport(), sandbox.home() + "/.local/share/Tessik");
  EXPECT_EQ(Places::caches(), sandbox.home() + "/.cache/Tessik");
  EXPECT_EQ(Places::downloads(), sandbox.home() + "/Downloads");
}

TEST(PlacesTest, DownloadsFallsBackToHomeWhenMissing) {
  Sandbox sandbox;
  // rmdir removes a folder only when it is empty, so nothing may be put in Downloads before this.
  QDir(sandbox.home()).rmdir("Downloads");
  EXPECT_EQ(Places::downloads(), QDir::homePath());
}

TEST(PlacesTest, ResourceAndHelperFoldersSitBesideTheProgram) {
  const QString bin = Places::programFolder();
  EXPECT_EQ(Places::resourceFolderCandidate(), QDir::cleanPath(bin + "/../share/tessik"));
  EXPECT_EQ(Places::helperFolder(), QDir::cleanPath(bin + "/../libexec/tessik"));
}
