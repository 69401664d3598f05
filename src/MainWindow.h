#pragma once

#include "Features/RootView.h"

#include <QMainWindow>
#include <QPointer>

#include <utility>
#include <vector>

class QAction;
class QMenu;
class RootView;

// The one main window: frameless with its own title-bar buttons in the
// header, the root view as its content, and the menus. Closing it is a quit
// request that goes through the quit guard.
class MainWindow : public QMainWindow {
  Q_OBJECT

public:
  explicit MainWindow(RootView::Services services = {});
  ~MainWindow() override;

  RootView* root() const { return root_; }

  // The named actions of the menus ("Undo", "Check for Updates…", …); none
  // when the window has no such item.
  QAction* action(const QString& name) const;
  QList<QMenu*> menus() const;
  // The menus as one pop-up (F10), for desktops without a global menu bar.
  void popUpMenus();

  // The window's frame on a screen's available area: 1280 × 860 centred, at
  // least 1040 × 700; on a smaller area both shrink to fit it.
  struct Fit {
    QRect frame;
    QSize minimum;
    bool operator==(const Fit&) const = default;
  };
  static Fit fit(const QRect& available);
  // Sizes and places the window on the screen it is on.
  void fitToScreen();

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  // The actions with their shortcuts, at once; the menu bar holding them
  // after the first frame, or when the menus are first asked for.
  void buildMenus();
  void buildMenuBar();

  RootView* root_;
  bool watchesScreen_ = false;
  std::vector<std::pair<QString, std::vector<QAction*>>> menuPlan_;  // null: a separator
  bool menuBarBuilt_ = false;
};
