#include "Core/WorkDirectory.h"

#include "Core/Errors.h"
#include "Core/JsonFields.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUuid>

#include <mutex>
#include <sys/stat.h>

namespace WorkDirectory {
namespace {

std::mutex lock;
QSet<QString>& active() {
  static auto* folders = new QSet<QString>();
  return *folders;
}

QString uuidName(const QString& prefix) {
  return prefix + JsonFields::uuidText(QUuid::createUuid());
}

std::optional<dev_t> deviceOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info.st_dev;
}

// A hidden folder inside near when near lies on another volume than the
// temporary folder; on the same volume the temporary folder serves.
std::optional<QString> onSameVolume(const QString& near) {
  const auto nearDevice = deviceOf(near);
  if (!nearDevice || nearDevice == deviceOf(QDir::tempPath())) return std::nullopt;
  const QString folder = QDir(near).filePath(uuidName(QStringLiteral(".tessik-")));
  if (!QDir().mkdir(folder)) return std::nullopt;
  return folder;
}

}

QString create(const QString& near) {
  std::optional<QString> folder = onSameVolume(near);
  if (!folder) {
    const QString fallback = QDir(QDir::tempPath()).filePath(uuidName(QStringLiteral("tessik-")));
    if (!QDir().mkpath(fallback)) throw TessikError(QStringLiteral("Tessik couldn't make a work folder."));
    folder = fallback;
  }
  std::lock_guard guard(lock);
  active().insert(*folder);
  return *folder;
}

void remove(const QString& folder) {
  if (!folder.isEmpty()) QDir(folder).removeRecursively();
  std::lock_guard guard(lock);
  active().remove(folder);
}

void removeAll() {
  QSet<QString> copy;
  {
    std::lock_guard guard(lock);
    copy = active();
  }
  for (const QString& folder : copy) remove(folder);
}

}
