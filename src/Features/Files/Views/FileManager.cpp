/*
 * Shows files and folders in the desktop's file manager and supplies the settings with their
 * folder dialogs. Both public calls try D-Bus first and turn to the URL handler only when that
 * reports failure.
 */
#include "Features/Files/Views/FileManager.h"

#include "Core/AppSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

bool callFileManager(const QString& method, const QString& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), method);
  // The method takes a list of URIs and a startup id, which is left empty.
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // A short wait: with no file manager on the bus the call fails at once, and
  // one that is starting up should not hold the window for long.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
  // An error reply, a timeout included, has another type, so the caller falls back.
  return reply.type() == QDBusMessage::ReplyMessage;
}

}

namespace FileManager {

void reveal(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return;
  if (callFileManager(QStringLiteral("ShowItems"), info.absoluteFilePath())) return;
  // absolutePath() is the containing folder, so the fallback opens that without selecting the
  // file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

void openFolder(const QString& folder) {
  if (callFileManager(QStringLiteral("ShowFolders"), QFileInfo(folder).absoluteFilePath())) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}

void installFolderPanels(AppSettings& settings, QWidget* parent) {
  // The chooser may outlive the widget; the guarded pointer then turns null and the dialog opens
  // without a parent.
  QPointer<QWidget> owner(parent);
  settings.setFolderChooser([owner](const FolderPanel& panel) -> std::optional<QString> {
    QFileDialog dialog(owner, panel.message, panel.startingAt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, panel.prompt);
    // No value tells the settings that nothing was chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
  });
  settings.setFolderOpener([](const QString& folder) { FileManager::openFolder(folder); });
}
