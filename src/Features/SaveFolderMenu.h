#pragma once

#include "Components/FilledPressButton.h"

class AppSettings;
class QMenu;

// The header's save-folder button: a folder icon on a hover disc that pulls
// down "Open in File Manager", "Choose Folder…" and the folder's full path.
class SaveFolderMenu : public FilledPressButton {
  Q_OBJECT

public:
  explicit SaveFolderMenu(AppSettings& settings, QWidget* parent = nullptr);

  // "Save to " and the save folder's last path component.
  static QString tooltipFor(const QString& folder);
  // Builds the menu as it would drop down now (the caller owns it).
  QMenu* makeMenu(QWidget* parent = nullptr);

  QSize sizeHint() const override { return {32, 32}; }

private:
  void refresh();

  AppSettings& settings_;
};
