/*
 * Loads the user's presets and last style in the constructor, keeps them in memory and writes them
 * back as one JSON object. Adding, renaming, updating or removing a preset saves at once, while a
 * new last style only starts a timer whose timeout calls save. Since save writes both parts and
 * stops the timer, whichever write comes first covers the other's changes. Write failures it
 * catches end up in saveError_ rather than reaching the caller.
 */
#include "Features/Captions/Engine/CaptionPresets.h"

#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/StoredFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

namespace {

struct PresetsFile {
  QList<CaptionPreset> custom;
  CaptionStyle lastStyle;
};

// All or nothing: one preset or style that cannot be read throws, and the constructor then takes
// nothing from the file.
PresetsFile decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    throw JsonReadError(QStringLiteral("The presets file is not a JSON object."));
  const QJsonObject root = document.object();
  PresetsFile file;
  for (const QJsonValue& v : JsonFields::array(root, u"custom"))
    file.custom.append(captionPresetFromJson(JsonFields::asObject(v, u"custom")));
  file.lastStyle = captionStyleFromJson(JsonFields::object(root, u"lastStyle"));
  return file;
}

}  // namespace

QString CaptionPresets::defaultFile() { return Places::applicationSupport() + QStringLiteral("/caption-presets.json"); }

CaptionPresets::CaptionPresets(QString file, QObject* parent)
    : QObject(parent), file_(std::move(file)), lastStyle_(CaptionPreset::standard().style) {
  pending_.setSingleShot(true);
  pending_.setInterval(lastStyleDelayMs);
  connect(&pending_, &QTimer::timeout, this, &CaptionPresets::save);
  try {
    const std::optional<QByteArray> bytes = StoredFile::read(file_);
    // Having no file yet is no failure, so nothing is put aside.
    if (!bytes) return;
    // Decoded into a local first, so a throw leaves the members at their defaults.
    PresetsFile stored = decode(*bytes);
    custom_ = std::move(stored.custom);
    lastStyle_ = stored.lastStyle;
  } catch (const TessikError&) {
    StoredFile::keepAside(file_);
  }
}

CaptionPresets::~CaptionPresets() { flush(); }

void CaptionPresets::flush() {
  if (pending_.isActive()) save();
}

void CaptionPresets::setCustom(const QList<CaptionPreset>& presets) {
  if (presets == custom_) return;
  custom_ = presets;
  emit customChanged();
}

void CaptionPresets::setLastStyle(const CaptionStyle& style) {
  const bool changed = style != lastStyle_;
  lastStyle_ = style;
  // Restarts the wait even for an equal style; calls at 0, 300 and 600 ms give one write at about
  // 1100 ms.
  pending_.start();
  if (changed) emit lastStyleChanged();
}

std::optional<CaptionPreset> CaptionPresets::matching(const CaptionStyle& style) const {
  for (const QList<CaptionPreset>* list : {&CaptionPreset::builtIn(), &custom_})
    for (const CaptionPreset& p : *list)
      if (p.style == style) return p;
  return std::nullopt;
}

// Counts up from 2 until a name is free among built-in and custom presets: "Clean" gives "Clean
// 2", then "Clean 3" once that is taken. The comparison is case-sensitive.
QString CaptionPresets::uniqueName(const QString& name) const {
  QString base = name.trimmed();
  if (base.isEmpty()) base = QStringLiteral("My style");
  QSet<QString> taken;
  for (const CaptionPreset& p : CaptionPreset::builtIn()) taken.insert(p.name);
  for (const CaptionPreset& p : custom_) taken.insert(p.name);
  if (!taken.contains(base)) return base;
  for (int n = 2;; ++n) {
    const QString candidate = base + u' ' + QString::number(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

CaptionPreset CaptionPresets::add(const CaptionStyle& style, const QString& name) {
  const CaptionPreset preset{JsonFields::uuidText(QUuid::createUuid()), uniqueName(name), style, true};
  custom_.append(preset);
  save();
  emit customChanged();
  return preset;
}

void CaptionPresets::rename(const QString& id, const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return;
  for (CaptionPreset& p : custom_) {
    if (p.id != id) continue;
    p.name = trimmed;
    save();
    emit customChanged();
    return;
  }
}

void CaptionPresets::update(const QString& id, const CaptionStyle& style) {
  for (CaptionPreset& p : custom_) {
    if (p.id != id) continue;
    p.style = style;
    save();
    emit customChanged();
    return;
  }
}

void CaptionPresets::remove(const QString& id) {
  custom_.removeIf([&](const CaptionPreset& p) { return p.id == id; });
  save();
  emit customChanged();
}

void CaptionPresets::save() {
  // This write includes the last style, so a pending timer would only repeat it.
  pending_.stop();
  QString error;
  try {
    QJsonArray list;
    for (const CaptionPreset& p : custom_) list.append(toJson(p));
    QJsonObject root;
    root.insert(QStringLiteral("custom"), list);
    root.insert(QStringLiteral("lastStyle"), toJson(lastStyle_));
    StoredFile::write(file_, QJsonDocument(root).toJson(QJsonDocument::Compact));
  } catch (const TessikError& failure) {
    error = failure.message();
  }
  // The new error is stored before either signal, so a slot on saved already reads the result of
  // this write.
  const bool errorChanged = error != saveError_;
  saveError_ = error;
  emit saved();
  if (errorChanged) emit saveErrorChanged();
}
