#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <functional>
#include <optional>

// Where finished files go.
enum class OutputLocation { downloads, original };

QString toString(OutputLocation location);
std::optional<OutputLocation> outputLocationFrom(QStringView name);

// The name a file manager shows for a folder: "Home" for the home folder
// (given, so tests can set it), else the folder's own name; the whole path
// for the root. Qt's names for standard places are not these ("Download" for
// ~/Downloads, "Movies" for ~/Videos).
QString folderDisplayName(const QString& folder, const QString& home);

// What a modal folder panel shows: its confirm button, its message and the
// folder it opens at.
struct FolderPanel {
  QString prompt;
  QString message;
  QString startingAt;

  bool operator==(const FolderPanel&) const = default;
};

// Runs a folder panel (folders only, new folders allowed, one selection) and
// returns the chosen folder, nothing when the user cancels. The application
// installs a file dialog; without one every panel counts as cancelled.
using FolderChooser = std::function<std::optional<QString>(const FolderPanel&)>;
// Shows a folder in the desktop's file manager.
using FolderOpener = std::function<void(const QString& folder)>;

namespace StoredSetting {
// A stored Boolean as the settings file gives it back (a bool or the text
// "true"/"false"); anything else does not decode.
std::optional<bool> boolean(const QVariant& value);
}

// The save folder and where finished files go, kept in the settings store the
// moment each changes (also when assigned an unchanged value). Observers hear
// only of real changes. GUI thread only.
class AppSettings : public QObject {
  Q_OBJECT

public:
  // Reads the four keys; a missing or undecodable value gives its default and
  // is not written back.
  explicit AppSettings(QSettings& defaults, QObject* parent = nullptr);

  QSettings& defaults() const { return defaults_; }

  QString saveDirectory() const { return saveDirectory_; }
  void setSaveDirectory(const QString& folder);
  OutputLocation outputLocation() const { return outputLocation_; }
  void setOutputLocation(OutputLocation location);
  bool moveCaptionsTogether() const { return moveCaptionsTogether_; }
  void setMoveCaptionsTogether(bool on);
  bool asksWhereToSave() const { return asksWhereToSave_; }
  void setAsksWhereToSave(bool on);

  // The source file's folder for OutputLocation::original, else the save
  // folder. Checks and creates nothing.
  QString outputDirectory(const QString& sourceFile) const;

  // The per-export panel; changes no setting.
  std::optional<QString> askForDirectory(const QString& startingAt) const;
  // The save-folder panel, opened at the save folder; a confirmed folder
  // becomes the save folder.
  void chooseSaveDirectory();
  // Creates the save folder (with its parents; a failure is ignored) and shows it.
  void openSaveDirectory() const;

  // All three helper programs were found.
  static bool ffmpegAvailable();

  void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
  void setFolderOpener(FolderOpener opener) { opener_ = std::move(opener); }

  static inline const QString panelMessage = QStringLiteral("Where should Tessik save finished files?");

signals:
  void saveDirectoryChanged();
  void outputLocationChanged();
  void moveCaptionsTogetherChanged();
  void asksWhereToSaveChanged();

private:
  QSettings& defaults_;
  QString saveDirectory_;
  OutputLocation outputLocation_ = OutputLocation::downloads;
  bool moveCaptionsTogether_ = false;
  bool asksWhereToSave_ = false;
  FolderChooser chooser_;
  FolderOpener opener_;
};
