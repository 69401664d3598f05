/*
 * Reads four settings from the store once, at construction, and answers from member copies
 * afterwards. Each setter writes the store before it compares with the member, so assigning a
 * default that was never saved still records it, but without a signal. The member is updated
 * before the signal goes out, so observers read the new value. The folder panel and the file
 * manager are reached through replaceable functions.
 */
#include "Core/AppSettings.h"

#include "Core/JsonFields.h"
#include "Core/Places.h"
#include "Core/ToolPaths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// setOutputLocation stores these names, while the constructor compares with its own literal
// "original", so a rename has to change both.
constexpr EnumNames<OutputLocation, 2> locationNames{{u"downloads", u"original"}};

const QString directoryKey = QStringLiteral("downloadDirectory");
const QString locationKey = QStringLiteral("outputLocation");
const QString moveTogetherKey = QStringLiteral("moveCaptionsTogether");
const QString asksKey = QStringLiteral("asksWhereToSave");

void openInFileManager(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

}  // namespace

QString toString(OutputLocation location) { return locationNames.name(location); }
std::optional<OutputLocation> outputLocationFrom(QStringView name) { return locationNames.from(name); }

// cleanPath drops a trailing slash, so "/data/clips/" gives "clips" and not an empty name. "/" has
// no file name and comes back whole. The home comparison is textual: a symbolic link to the home
// folder keeps its own name.
QString folderDisplayName(const QString& folder, const QString& home) {
  const QString path = QDir::cleanPath(folder);
  if (!home.isEmpty() && path == QDir::cleanPath(home)) return QStringLiteral("Home");
  const QString name = QFileInfo(path).fileName();
  return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

namespace StoredSetting {
// QVariant::toBool would read nearly any non-empty text as true, so the type and the exact text
// are tested first: "True" and "1" give nothing.
std::optional<bool> boolean(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    const QString text = value.toString();
    if (text == u"true") return true;
    if (text == u"false") return false;
  }
  return std::nullopt;
}
}  // namespace StoredSetting

AppSettings::AppSettings(QSettings& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), opener_(openInFileManager) {
  // A stored value of another type, or an empty text, falls back to the downloads folder.
  const QVariant folder = defaults_.value(directoryKey);
  if (folder.typeId() == QMetaType::QString && !folder.toString().isEmpty())
    saveDirectory_ = folder.toString();
  else
    saveDirectory_ = Places::downloads();
  // Only the exact text "original" moves files next to their source.
  if (defaults_.value(locationKey).toString() == u"original") outputLocation_ = OutputLocation::original;
  moveCaptionsTogether_ = StoredSetting::boolean(defaults_.value(moveTogetherKey)).value_or(false);
  asksWhereToSave_ = StoredSetting::boolean(defaults_.value(asksKey)).value_or(false);
}

void AppSettings::setSaveDirectory(const QString& folder) {
  defaults_.setValue(directoryKey, folder);
  if (folder == saveDirectory_) return;
  saveDirectory_ = folder;
  emit saveDirectoryChanged();
}

void AppSettings::setOutputLocation(OutputLocation location) {
  defaults_.setValue(locationKey, toString(location));
  if (location == outputLocation_) return;
  outputLocation_ = location;
  emit outputLocationChanged();
}

void AppSettings::setMoveCaptionsTogether(bool on) {
  defaults_.setValue(moveTogetherKey, on);
  if (on == moveCaptionsTogether_) return;
  moveCaptionsTogether_ = on;
  emit moveCaptionsTogetherChanged();
}

void AppSettings::setAsksWhereToSave(bool on) {
  defaults_.setValue(asksKey, on);
  if (on == asksWhereToSave_) return;
  asksWhereToSave_ = on;
  emit asksWhereToSaveChanged();
}

QString AppSettings::outputDirectory(const QString& sourceFile) const {
  // The path is taken from the text alone: "/a/b.mp4" gives "/a", and a bare "b.mp4" gives ".".
  if (outputLocation_ == OutputLocation::original) return QFileInfo(sourceFile).path();
  return saveDirectory_;
}

std::optional<QString> AppSettings::askForDirectory(const QString& startingAt) const {
  if (!chooser_) return std::nullopt;
  return chooser_(FolderPanel{QStringLiteral("Export"), panelMessage, startingAt});
}

void AppSettings::chooseSaveDirectory() {
  if (!chooser_) return;
  // Going through the setter stores the choice and notifies observers; confirming the current
  // folder emits nothing.
  if (const auto folder = chooser_(FolderPanel{QStringLiteral("Choose"), panelMessage, saveDirectory_}))
    setSaveDirectory(*folder);
}

void AppSettings::openSaveDirectory() const {
  // Created first, since the folder may not exist until something has been saved; an existing
  // folder is left as it is.
  QDir().mkpath(saveDirectory_);
  if (opener_) opener_(saveDirectory_);
}

bool AppSettings::ffmpegAvailable() {
  return ToolPaths::ffmpeg().has_value() && ToolPaths::ffprobe().has_value() && ToolPaths::whisper().has_value();
}
