#include "Core/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace StoredFile {

bool writeAtomically(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString keepAside(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  for (int n = 1; n < 1000; ++n) {
    const QString target = n == 1 ? path + QStringLiteral(".unreadable")
                                  : path + QStringLiteral(".unreadable-%1").arg(n);
    if (QFileInfo::exists(target)) continue;
    return QFile::rename(path, target) ? target : QString();
  }
  return {};
}

}  // namespace StoredFile
