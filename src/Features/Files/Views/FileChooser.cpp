#include "Features/Files/Views/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace {

std::function<std::optional<QStringList>(const FileChooser::Request&)>& testPanel() {
  static std::function<std::optional<QStringList>(const FileChooser::Request&)> panel;
  return panel;
}

const QString folderKey = QStringLiteral("openPanelFolder");

bool isFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}

namespace FileChooser {

QStringList Request::patterns() const {
  QStringList out;
  for (MediaKind kind : kinds) {
    QStringList sorted = extensions(kind);
    std::sort(sorted.begin(), sorted.end());
    for (const QString& ext : sorted) out << QStringLiteral("*.") + ext;
  }
  return out;
}

QString startFolder(const QString& lastUsed) {
  if (isFolder(lastUsed)) return QFileInfo(lastUsed).absoluteFilePath();
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // Without a Videos folder of its own Qt names the home folder itself.
  if (isFolder(videos)) return videos;
  return QDir::homePath();
}

void open(const Request& asked, const std::function<void(const QStringList&)>& completion, QWidget* parent) {
  QSettings settings;
  Request request = asked;
  request.startingAt = startFolder(settings.value(folderKey).toString());
  const auto chosen = [&](const QStringList& files) {
    if (!files.isEmpty()) settings.setValue(folderKey, QFileInfo(files.first()).absolutePath());
    completion(files);
  };
  if (testPanel()) {
    if (const auto files = testPanel()(request)) chosen(*files);
    return;
  }
  QFileDialog dialog(parent, request.title, request.startingAt);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  const QStringList patterns = request.patterns();
  if (!patterns.isEmpty()) {
    // The upper-case spelling too, for file dialogs that match case-sensitively.
    QStringList both = patterns;
    for (const QString& p : patterns) both << p.toUpper();
    dialog.setNameFilter(request.title + QStringLiteral(" (") + both.join(u' ') + u')');
  }
  const QPointer<QWidget> owner = parent ? parent->window() : nullptr;
  const bool accepted = dialog.exec() == QDialog::Accepted;
  // The panel's window gives the keyboard back to the one it was opened over:
  // without a window manager (or after the name field's completer popped up)
  // nothing else hands it over, and the keys would go nowhere.
  if (owner && owner->isVisible()) owner->activateWindow();
  if (accepted) chosen(dialog.selectedFiles());
}

void setPanelForTesting(std::function<std::optional<QStringList>(const Request&)> panel) {
  testPanel() = std::move(panel);
}

}
