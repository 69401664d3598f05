/*
 * Decides whether the application may quit and asks the user when work is running. One shared
 * State holds the main window, the busy test and the quit action; watch() sets the first two.
 * requestQuit() goes through allowsQuit(), which waits for the answer in an event loop of its own,
 * and runs the quit action only if that returns true.
 */
#include "QuitGuard.h"

#include "Components/ConfirmDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>

namespace {

struct State {
  QPointer<QWidget> main;
  // Until watch() is called the application counts as idle and quits without a question.
  std::function<bool()> isBusy = [] { return false; };
  bool asking = false;
  // exit() rather than quit(): quit() first asks every window to close, and
  // the main window answers a close with a quit request.
  std::function<void()> quit = [] { QCoreApplication::exit(0); };
};

State& state() {
  static State s;
  return s;
}

}

namespace QuitGuard {

void watch(QWidget* main, std::function<bool()> isBusy) {
  state().main = main;
  // An empty function is replaced, since calling it in allowsQuit() would throw.
  state().isBusy = isBusy ? std::move(isBusy) : [] { return false; };
}

QWidget* mainWindow() { return state().main; }

bool asking() { return state().asking; }

bool allowsQuit() {
  State& s = state();
  // The nested loop below still delivers events, so a second Ctrl+Q can arrive here while the
  // question is open; it is refused.
  if (s.asking) return false;
  if (!s.isBusy()) return true;
  QWidget* host = s.main;
  // With the main window gone there is nowhere to ask, so quitting is allowed.
  if (!host) return true;
  s.asking = true;
  if (host->isMinimized()) host->showNormal();
  host->raise();
  host->activateWindow();

  QEventLoop loop;
  bool quit = false;
  QPointer<ConfirmDialog> dialog = new ConfirmDialog(
      host, QStringLiteral("Quit Tessik?"), QStringLiteral("Anything still transcribing or exporting will stop."),
      QStringLiteral("Quit"), false, std::nullopt,
      [&] {
        quit = true;
        loop.quit();
      },
      [&] { loop.quit(); });
  dialog->setObjectName(QStringLiteral("quitQuestion"));
  // "Quit" is the default button.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), dialog);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(enter, &QShortcut::activated, dialog.data(), [&] {
      quit = true;
      loop.quit();
    });
  }
  // If the main window is destroyed meanwhile, the wait ends with quit still false.
  QObject::connect(host, &QObject::destroyed, &loop, &QEventLoop::quit);
  dialog->setGeometry(host->rect());
  dialog->show();
  dialog->setFocus();
  loop.exec();
  s.asking = false;
  // The guarded pointer is null if the dialog has already been deleted, and deleting null does
  // nothing.
  delete dialog;
  return quit;
}

void requestQuit() {
  if (allowsQuit()) state().quit();
}

void setQuitter(std::function<void()> quit) {
  state().quit = quit ? std::move(quit) : [] { QCoreApplication::exit(0); };
}

void closeKeyWindow() {
  QWidget* key = QApplication::activeWindow();
  if (!key) key = QApplication::activeModalWidget();
  if (!key) return;
  if (key == state().main) requestQuit();
  else key->close();
}

}
