#pragma once

#include "Features/Captions/Engine/CaptionPreset.h"

#include <QObject>
#include <QTimer>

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
  // Writes a pending last style.
  ~CaptionPresets() override;

  // How long the last style waits before it is written: a slider drag changes
  // it on every mouse move, and only its last value needs to reach the disk.
  static constexpr int lastStyleDelayMs = 500;

  const QString& file() const { return file_; }
  const QList<CaptionPreset>& custom() const { return custom_; }
  // Never writes the file.
  void setCustom(const QList<CaptionPreset>& presets);
  const CaptionStyle& lastStyle() const { return lastStyle_; }
  // Kept at once and written lastStyleDelayMs after the last call (or by the
  // next write of the presets, or flush); notifies only on a change.
  void setLastStyle(const CaptionStyle& style);
  // Writes a pending last style now (at quit).
  void flush();
  bool writePending() const { return pending_.isActive(); }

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
  // The file was written (or the write failed: see saveError).
  void saved();

private:
  void save();

  QString file_;
  QList<CaptionPreset> custom_;
  CaptionStyle lastStyle_;
  QString saveError_;
  QTimer pending_;
};
