/*
 * Maps resource names to paths under one root folder, checking on disk at each call that the file
 * exists. The root is searched for on first use, unless a test folder has been set.
 */
#include "Core/Bundle.h"

#include "Core/Places.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex overrideLock;
std::atomic<const Bundle*> overridden{nullptr};

}

const Bundle& Bundle::module() {
  // Tested before the static below, so a process with a test folder never searches for the
  // installed one or aborts over it.
  if (const Bundle* b = overridden.load()) return *b;
  static const Bundle found = [] {
    const QString folder = Places::resourceFolderCandidate();
    if (!QFileInfo(folder).isDir()) {
      std::fputs("unable to find bundle named Tessik_Tessik\n", stderr);
      std::abort();
    }
    return Bundle(folder);
  }();
  return found;
}

std::optional<QString> Bundle::url(const QString& name, const QString& extension,
                                   const QString& subfolder) const {
  QString file = name;
  // An empty extension adds no dot: "a" with "json" gives "a.json", with none "a".
  if (!extension.isEmpty()) file += QLatin1Char('.') + extension;
  const QString path = QDir(subfolder.isEmpty() ? root_ : root_ + QLatin1Char('/') + subfolder).filePath(file);
  if (!QFileInfo(path).isFile()) return std::nullopt;
  return path;
}

void Bundle::useFolderForTesting(const QString& folder) {
  std::lock_guard guard(overrideLock);
  // Replaced bundles stay alive, and listed: callers may still hold references to them.
  static auto* made = new std::vector<const Bundle*>;
  made->push_back(new Bundle(folder));
  overridden.store(made->back());
}
