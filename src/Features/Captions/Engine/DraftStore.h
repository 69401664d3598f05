#pragma once

#include "Features/Captions/Engine/CaptionDraft.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Draft files: Application Support/Tessik/Captions/<key>.json, one per media file.
namespace DraftStore {

QString directory();
QString path(const QString& key);

// 32 lower-case hex digits from the media file's clean path, size and
// modification time; a file that cannot be examined counts size and time 0.
QString key(const QString& mediaFile);

// The stored draft, if one can be read. A file that exists but cannot be read
// is moved aside so the next save cannot overwrite it.
std::optional<CaptionDraft> read(const QString& key);

// Writes the whole draft durably; throws TessikError when it cannot, leaving
// the stored draft as it was.
void save(const CaptionDraft& draft, const QString& key);

// Deletes draft files not modified for `days`.
void prune(double days, const QDateTime& now = QDateTime::currentDateTimeUtc());

}  // namespace DraftStore
