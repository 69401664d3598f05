/*
 * Keeps one JSON caption draft per media file on disk, named by a hash of that file's path, size
 * and modification time. The key derived from the media file is what read and save take, and both
 * turn it into the same path. Pruning ignores keys and goes over the whole folder by file age.
 */
#include "Features/Captions/Engine/DraftStore.h"

#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace DraftStore {

QString directory() { return Places::applicationSupport() + QStringLiteral("/Captions"); }

QString path(const QString& key) { return directory() + u'/' + key + QStringLiteral(".json"); }

QString key(const QString& mediaFile) {
  const QString clean = QDir::cleanPath(QFileInfo(mediaFile).absoluteFilePath());
  const QFileInfo info(clean);
  qint64 size = 0, milliseconds = 0;
  if (info.exists()) {
    size = info.size();
    const QDateTime modified = info.lastModified();
    if (modified.isValid()) milliseconds = modified.toMSecsSinceEpoch();
  }
  // Changing or moving the media file changes the key, so its earlier draft is no longer found and
  // is left for prune to age out.
  const QString text = clean + u'|' + QString::number(size) + u'|' + QString::number(milliseconds);
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
}

std::optional<CaptionDraft> read(const QString& key) {
  const QString file = path(key);
  try {
    const std::optional<QByteArray> bytes = StoredFile::read(file);
    // An empty result returns without setting anything aside; that happens only when an error is
    // thrown below or by the read itself.
    if (!bytes) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
      throw JsonReadError(QStringLiteral("The draft is not a JSON object."));
    return captionDraftFromJson(document.object());
  } catch (const TessikError&) {
    StoredFile::keepAside(file);
    return std::nullopt;
  }
}

void save(const CaptionDraft& draft, const QString& key) {
  StoredFile::write(path(key), QJsonDocument(toJson(draft)).toJson(QJsonDocument::Compact));
}

void prune(double days, const QDateTime& now) {
  // Thirty days are 2,592,000,000 ms, more than a 32-bit int holds, hence the 64-bit cast.
  // Fractions of a day count too.
  const QDateTime cutoff = now.addMSecs(static_cast<qint64>(-days * 86400 * 1000));
  const QDir folder(directory());
  if (!folder.exists()) return;
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    // Drafts, and the unreadable ones kept aside beside them.
    const QString name = entry.fileName();
    if (!name.endsWith(u".json") && !name.contains(u".json.unreadable")) continue;
    const QDateTime modified = entry.lastModified();
    // A file without a valid modification time counts as old; one changed exactly at the cutoff
    // stays.
    if (!modified.isValid() || modified < cutoff) QFile::remove(entry.absoluteFilePath());
  }
}

}  // namespace DraftStore
