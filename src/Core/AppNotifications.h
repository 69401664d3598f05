#pragma once

#include <QObject>
#include <QString>

// The three application notifications through which the menus reach the root
// view; only the root view handles them. GUI thread only.
class AppNotifications : public QObject {
  Q_OBJECT

public:
  static AppNotifications& shared();

signals:
  // The raw name of a page: "captions", "history" or "settings".
  void tessikSelectTab(const QString& tab);
  void tessikOpenSaveFolder();
  void tessikChooseSaveFolder();
};
