/*
 * Finds the helper programs and remembers the result. Each accessor goes through current(), which
 * looks up all three on the first call and then answers from the shared cache under the lock.
 */
#include "Core/ToolPaths.h"

#include "Core/Places.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace ToolPaths {
namespace {

struct Found {
  std::optional<QString> ffmpeg, ffprobe, whisper;
};

std::mutex lock;
std::optional<QString> folderOverride;
std::optional<Found> found;

std::optional<QString> locate(const QString& folder, const QString& name) {
  const QString path = QDir(folder).filePath(name);
  const QFileInfo info(path);
  if (info.isFile() && info.isExecutable()) return path;
  return std::nullopt;
}

Found current() {
  std::lock_guard guard(lock);
  if (!found) {
    // Missing programs are cached as well, since found is set whatever locate() returns.
    const QString folder = folderOverride.value_or(Places::helperFolder());
    found = Found{locate(folder, QStringLiteral("ffmpeg")), locate(folder, QStringLiteral("ffprobe")),
                  locate(folder, QStringLiteral("whisper-cli"))};
  }
  return *found;
}

}

std::optional<QString> ffmpeg() { return current().ffmpeg; }
std::optional<QString> ffprobe() { return current().ffprobe; }
std::optional<QString> whisper() { return current().whisper; }

void useFolderForTesting(const QString& folder) {
  // The folder and the cache change under one lock, so no caller sees the new folder with old
  // locations.
  std::lock_guard guard(lock);
  folderOverride = folder;
  found.reset();
}

}
