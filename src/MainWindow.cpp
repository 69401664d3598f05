/*
 * Puts the main window together: its size on the screen, the root view, the menus, the window
 * chrome and the quit guard. The menus are made in two stages that share menuPlan_: buildMenus()
 * creates the actions with their shortcuts at once, and buildMenuBar() later turns the plan into
 * real menus, after the first frame or when menus() is called. Many items only emit a signal of
 * AppNotifications or call QuitGuard, so the work itself is done elsewhere. Results of an update
 * check come back as a dialog in the root view.
 */
#include "MainWindow.h"

#include "AfterFirstPaint.h"
#include "Components/ConfirmDialog.h"
#include "Components/TessikButton.h"
#include "Core/AppNotifications.h"
#include "Core/Theme.h"
#include "Core/Updates.h"
#include "Core/Website.h"
#include "Features/Activity/Activity.h"
#include "Features/AppHeader.h"
#include "Features/Captions/Views/CaptionsView/CaptionsView.h"
#include "Features/RootView.h"
#include "QuitGuard.h"
#include "WindowChrome.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QShortcut>

namespace {

// Cut, Copy, Paste and Select All act on whatever has the keyboard focus.
void forward(const char* slot) {
  // The slot is looked up by name at run time. A focused widget without such a slot ignores the
  // command, with a warning from Qt, and without a focused widget nothing happens.
  if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
}

// Only a newer release sets confirm. The other two kinds leave it empty, and below that decides
// whether the dialog has something to cancel.
void showResult(RootView* root, const Updates::Result& result) {
  const QString current = Updates::shared().currentVersion();
  QString title, text, action;
  std::function<void()> confirm;
  switch (result.kind) {
    case Updates::Result::Kind::newer: {
      title = QStringLiteral("Tessik %1 is available").arg(result.release->version);
      text = QStringLiteral("You have version %1. Its page opens in your browser.").arg(current);
      action = QStringLiteral("Open Page");
      // Copied out of the result, which is only borrowed for this call, while the button is
      // pressed later.
      const QUrl page = result.release->page;
      confirm = [page] { QDesktopServices::openUrl(page); };
      break;
    }
    case Updates::Result::Kind::current:
      title = QStringLiteral("Tessik is up to date");
      text = QStringLiteral("Version %1 is the newest version.").arg(current);
      action = QStringLiteral("OK");
      break;
    case Updates::Result::Kind::failed:
      title = QStringLiteral("Tessik couldn't check for updates");
      text = QStringLiteral("Check your internet connection and try again.");
      action = QStringLiteral("OK");
      break;
  }
  // The dialog's callbacks run after this function has returned, when the root view may be gone;
  // the guarded pointer then reads null.
  QPointer<RootView> host(root);
  auto* dialog = new ConfirmDialog(
      root, title, text, action, false, std::nullopt,
      [host, confirm] {
        if (confirm) confirm();
        // Deleted later, not at once, so the dialog outlives the callback it is running.
        if (host && host->dialog()) host->dialog()->deleteLater();
      },
      [host] {
        if (host && host->dialog()) host->dialog()->deleteLater();
      });
  dialog->actionButton()->setVariant(TessikButton::Variant::primary);
  // With nothing to confirm, "OK" and "Cancel" would both just close the dialog.
  if (!confirm) dialog->cancelButton()->hide();
  root->showDialog(dialog);
}

}

MainWindow::MainWindow(RootView::Services services) {
  setWindowTitle(QStringLiteral("Tessik"));
  fitToScreen();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Theme::shell);
  setPalette(palette);
  // The root view comes before the menus and the chrome: buildMenus() takes the undo stack and the
  // header from it, and WindowChrome needs the header as well.
  root_ = new RootView(std::move(services));
  root_->setPage(Tab::captions, new CaptionsView(root_->captionStore()));
  setCentralWidget(root_);
  buildMenus();
  WindowChrome::install(this, root_->header());
  // The window counts as busy while the activity list has an item in it, and quitting then asks
  // first.
  QuitGuard::watch(this, [root = root_] { return !root->activity().items().isEmpty(); });
}

MainWindow::~MainWindow() = default;

// On an area of 1920 × 1040 at the origin the frame is 1280 × 860 with its corner at (320, 90). On
// 1024 × 740 the frame fills the area and the minimum becomes 1024 × 700. An empty area, as when
// there is no screen, gives the full sizes at the origin.
MainWindow::Fit MainWindow::fit(const QRect& available) {
  if (available.isEmpty()) return {QRect(0, 0, 1280, 860), QSize(1040, 700)};
  const QSize size = QSize(1280, 860).boundedTo(available.size());
  QRect frame(QPoint(0, 0), size);
  frame.moveCenter(available.center());
  return {frame, QSize(1040, 700).boundedTo(available.size())};
}

void MainWindow::fitToScreen() {
  const QScreen* shown = screen();
  const Fit fitted = fit(shown ? shown->availableGeometry() : QRect());
  setMinimumSize(fitted.minimum);
  resize(fitted.frame.size());
  move(fitted.frame.topLeft());
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A show event comes each time the window is shown again, so the flag keeps this to one
  // connection. The QWindow that reports the screen exists only once the native window has been
  // made.
  if (watchesScreen_ || !windowHandle()) return;
  watchesScreen_ = true;
  // Moved to a smaller screen, the window shrinks to fit it.
  connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* now) {
    if (!now) return;
    const Fit fitted = fit(now->availableGeometry());
    // The minimum comes down before the size: with 1040 × 700 still in force, resize() could not
    // reach the width of a screen 1024 wide.
    setMinimumSize(fitted.minimum);
    // A window already small enough keeps its size, and its position is left alone.
    resize(size().boundedTo(fitted.frame.size()));
  });
}

// Searches all nested children by object name, which buildMenus() sets to the item's plain text,
// so renaming an item changes the name to ask for.
QAction* MainWindow::action(const QString& name) const {
  for (QAction* a : findChildren<QAction*>())
    if (a->objectName() == name) return a;
  return nullptr;
}

QList<QMenu*> MainWindow::menus() const {
  // The menus may be asked for before the first frame. buildMenuBar() works only once, so calling
  // it here again costs nothing.
  const_cast<MainWindow*>(this)->buildMenuBar();
  QList<QMenu*> out;
  for (QAction* a : menuBar()->actions())
    if (a->menu()) out << a->menu();
  return out;
}

void MainWindow::buildMenus() {
  const auto item = [this](std::vector<QAction*>& menu, const QString& text, QKeySequence keys,
                           std::function<void()> run) {
    auto* a = new QAction(text, this);
    a->setObjectName(text);
    a->setShortcut(keys);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    // The menu bar may be hidden; the window keeps the shortcuts alive.
    addAction(a);
    menu.push_back(a);
    return a;
  };
  // A separator between the items around it.
  const auto line = [](std::vector<QAction*>& menu) { menu.push_back(nullptr); };
  AppNotifications& notes = AppNotifications::shared();

  // The reference points into menuPlan_, and adding the next menu may move the entries. Each menu
  // must therefore be filled completely before the next emplace_back().
  std::vector<QAction*>& file = menuPlan_.emplace_back(QStringLiteral("&File"), std::vector<QAction*>{}).second;
  item(file, QStringLiteral("Open Save Folder"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
       [&notes] { emit notes.tessikOpenSaveFolder(); });
  item(file, QStringLiteral("Choose Save Folder…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
       [&notes] { emit notes.tessikChooseSaveFolder(); });
  line(file);
  item(file, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
       [&notes] { emit notes.tessikSelectTab(QStringLiteral("settings")); });
  line(file);
  item(file, QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), [] { QuitGuard::closeKeyWindow(); });
  item(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QuitGuard::requestQuit(); });

  std::vector<QAction*>& edit = menuPlan_.emplace_back(QStringLiteral("&Edit"), std::vector<QAction*>{}).second;
  QUndoStack& undo = root_->undoStack();
  // The undo stack turns this action on and off and adds the command's name to its text. The fixed
  // object name lets action("Undo") find it all the same.
  QAction* undoAction = undo.createUndoAction(this, QStringLiteral("Undo"));
  undoAction->setObjectName(QStringLiteral("Undo"));
  undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redoAction = undo.createRedoAction(this, QStringLiteral("Redo"));
  redoAction->setObjectName(QStringLiteral("Redo"));
  redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit.push_back(undoAction);
  edit.push_back(redoAction);
  addAction(undoAction);
  addAction(redoAction);
  line(edit);
  item(edit, QStringLiteral("Cut"), QKeySequence::Cut, [] { forward("cut"); });
  item(edit, QStringLiteral("Copy"), QKeySequence::Copy, [] { forward("copy"); });
  item(edit, QStringLiteral("Paste"), QKeySequence::Paste, [] { forward("paste"); });
  item(edit, QStringLiteral("Select All"), QKeySequence::SelectAll, [] { forward("selectAll"); });
  // Text fields keep their own standard keys; the items serve the menu.
  for (const QString& name : {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                              QStringLiteral("Select All")})
    action(name)->setShortcutContext(Qt::WidgetShortcut);

  std::vector<QAction*>& view = menuPlan_.emplace_back(QStringLiteral("&View"), std::vector<QAction*>{}).second;
  item(view, QStringLiteral("Captions"), QKeySequence(Qt::CTRL | Qt::Key_1),
       [&notes] { emit notes.tessikSelectTab(QStringLiteral("captions")); });
  line(view);
  item(view, QStringLiteral("History"), QKeySequence(Qt::CTRL | Qt::Key_Y),
       [&notes] { emit notes.tessikSelectTab(QStringLiteral("history")); });

  std::vector<QAction*>& help = menuPlan_.emplace_back(QStringLiteral("&Help"), std::vector<QAction*>{}).second;
  if (const auto support = Website::support())
    item(help, QStringLiteral("Tessik Help"), {}, [page = *support] { QDesktopServices::openUrl(page); });
  Updates& updates = Updates::shared();
  if (updates.available()) {
    QAction* check = item(help, QStringLiteral("Check for Updates…"), {}, [&updates] { updates.check(); });
    // Sets the state at the start; the signal connected next keeps it current. The action is the
    // context there, so the connection ends with it.
    check->setEnabled(updates.canCheck());
    connect(&updates, &Updates::canCheckChanged, check, [check, &updates] { check->setEnabled(updates.canCheck()); });
    connect(&updates, &Updates::finished, this, [this](const Updates::Result& result) { showResult(root_, result); });
  }
  line(help);
  item(help, QStringLiteral("About Tessik"), {}, [this] { root_->showAbout(); });

  auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(f10, &QShortcut::activated, this, &MainWindow::popUpMenus);
  // Making the menu bar asks the session bus for a global menu: the first
  // frame does not wait for it.
  afterFirstPaint(root_->header(), [this] { buildMenuBar(); });
}

// Runs from the first-frame callback or from menus(), whichever comes first; the flag stops a
// second run from adding the menus twice. A null entry of the plan becomes a separator.
void MainWindow::buildMenuBar() {
  if (menuBarBuilt_) return;
  menuBarBuilt_ = true;
  for (const auto& [title, items] : menuPlan_) {
    QMenu* menu = menuBar()->addMenu(title);
    for (QAction* a : items) {
      if (a) menu->addAction(a);
      else menu->addSeparator();
    }
  }
  // Without a global menu bar the menus open from F10 instead of taking a row above the header.
  if (!menuBar()->isNativeMenuBar()) menuBar()->hide();
}

void MainWindow::popUpMenus() {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // addMenu() doesn't take over the menus it is given, so closing deletes only this pop-up, and
  // File, Edit and the others live on in the menu bar.
  for (QMenu* m : menus()) menu->addMenu(m);
  menu->popup(mapToGlobal(QPoint(AppHeader::leading, AppHeader::barHeight)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close button, Alt+F4 and the window manager's close are quit requests.
  event->ignore();
  QuitGuard::requestQuit();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The window buttons are told to repaint when the window becomes active or inactive.
  if (event->type() == QEvent::ActivationChange)
    for (QWidget* w : findChildren<WindowButtons*>()) w->update();
}
