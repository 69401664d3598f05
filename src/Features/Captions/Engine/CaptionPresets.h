#pragma once

#include "Features/Captions/Engine/CaptionPreset.h"

#include <QObject>

#include <optional>

// The user's own presets and the last-used style, kept in one JSON file.
// GUI thread only.
class CaptionPresets : public QObject {
  Q_OBJECT

public:
  // Application Support/Tessik/caption-presets.json
  static QString defaultFile();

  // Reads the file at once. An unreadable file gives no custom presets and the
  // standard style, and is kept aside so the next save cannot erase it.
  explicit CaptionPresets(QString file = defaultFile(), QObject* parent = nullptr);

  const QString& file() const { return file_; }
  const QList<CaptionPreset>& custom() const { return custom_; }
  // Never writes the file.
  void setCustom(const QList<CaptionPreset>& presets);
  const CaptionStyle& lastStyle() const { return lastStyle_; }
  // Always writes the file; notifies only on a change.
  void setLastStyle(const CaptionStyle& style);

  // First preset with exactly this style: built-in ones first.
  std::optional<CaptionPreset> matching(const CaptionStyle& style) const;
  QString uniqueName(const QString& name) const;

  CaptionPreset add(const CaptionStyle& style, const QString& name);
  void rename(const QString& id, const QString& name);
  void update(const QString& id, const CaptionStyle& style);
  void remove(const QString& id);

  // Why the last write of the file failed; empty after a write that worked.
  // The presets in memory stay and go into the next write.
  const QString& saveError() const { return saveError_; }

signals:
  void customChanged();
  void lastStyleChanged();
  void saveErrorChanged();

private:
  void save();

  QString file_;
  QList<CaptionPreset> custom_;
  CaptionStyle lastStyle_;
  QString saveError_;
};
