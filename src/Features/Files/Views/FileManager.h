#pragma once

#include <QString>

class AppSettings;
class QWidget;

// The desktop's file manager, reached over D-Bus (org.freedesktop.FileManager1)
// and, where no file manager answers there, through the desktop's URL handler.
// Paths go over as file URLs, never through a shell.
namespace FileManager {
// Shows the file selected in its folder; a file that no longer exists is
// ignored. Falls back to opening the folder.
void reveal(const QString& file);
// Opens a folder in the file manager.
void openFolder(const QString& folder);
}

// Installs the application's folder panels on the settings: a file dialog for
// "Choose Save Folder…" and for asking at each export, and the file manager
// for "Open Save Folder".
void installFolderPanels(AppSettings& settings, QWidget* parent);
