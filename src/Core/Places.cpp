/*
 * Builds the program's folders from the platform's standard locations and from where the running
 * executable lies. The functions compute paths and create nothing.
 */
#include "Core/Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Places {
namespace {

QString underTessik(QStandardPaths::StandardLocation location) {
  return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Tessik"));
}

}

QString applicationSupport() { return underTessik(QStandardPaths::GenericDataLocation); }

QString caches() { return underTessik(QStandardPaths::GenericCacheLocation); }

QString downloads() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // A configured folder that no longer exists falls back to the home folder.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return QDir::homePath();
}

QString programFolder() {
  // applicationDirPath needs the application object; fall back to /proc for early callers.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // Resolving the link gives the executable's real path, whose parent is the folder wanted.
  return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

QString resourceFolderCandidate() {
  // The ".." is folded as text: /usr/bin gives /usr/share/tessik.
  return QDir::cleanPath(programFolder() + QStringLiteral("/../share/tessik"));
}

QString helperFolder() { return QDir::cleanPath(programFolder() + QStringLiteral("/../libexec/tessik")); }

}
