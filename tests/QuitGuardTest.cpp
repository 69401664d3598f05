/*
 * Sends quit requests to a shell window along several paths and counts the questions asked and the
 * quits that follow. Each table row builds its own window, puts it under the guard with a fixed
 * busy state, queues the answer and then makes the request. The answer has to be queued first,
 * because the request returns only when the question is settled. A separate test closes a second
 * window while the shell is busy.
 */
#include "QuitGuard.h"

#include "Components/ConfirmDialog.h"
#include "Components/TessikButton.h"
#include "Core/Motion.h"
#include "MainWindow.h"
#include "WindowChrome.h"

#include "Support/Gallery.h"
#include "Support/ShellFixtures.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTest>
#include <QTimer>

using TestSupport::ShellWindow;

namespace {

enum class Path { closeEvent, ctrlQ, ctrlW, closeButton };
// With none no question is expected, so nothing is queued to answer one.
enum class Answer { none, quit, cancel };

void request(ShellWindow& shell, Path path) {
  MainWindow* w = shell.window.get();
  switch (path) {
    case Path::closeEvent: w->close(); break;
    case Path::ctrlQ: QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier); break;
    case Path::ctrlW: QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier); break;
    // The window buttons are areas of one widget, so the click goes to the centre of the first
    // area, in that widget's own coordinates.
    case Path::closeButton: {
      auto* buttons = w->findChild<WindowButtons*>();
      QTest::mouseClick(buttons, Qt::LeftButton, {}, buttons->buttonRect(0).center());
      break;
    }
  }
}

}

TEST(QuitGuardTest, EveryQuitPathAsksOnceWhileWorkRunsAndNeverWhenIdle) {
  // The setting is static and outlives this test, so it is put back after the loop.
  Motion::setReducesMotion(true);
  const struct {
    const char* name;
    Path path;
    bool busy;
    Answer answer;
    int quits;
  } rows[] = {
      {"close, idle", Path::closeEvent, false, Answer::none, 1},
      {"Ctrl+Q, idle", Path::ctrlQ, false, Answer::none, 1},
      {"Ctrl+W, idle", Path::ctrlW, false, Answer::none, 1},
      {"close button, idle", Path::closeButton, false, Answer::none, 1},
      {"close, busy, cancel", Path::closeEvent, true, Answer::cancel, 0},
      {"Ctrl+Q, busy, quit", Path::ctrlQ, true, Answer::quit, 1},
      {"Ctrl+W, busy, cancel", Path::ctrlW, true, Answer::cancel, 0},
      {"close button, busy, quit", Path::closeButton, true, Answer::quit, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ShellWindow shell;
    QuitGuard::watch(shell.window.get(), [busy = row.busy] { return busy; });
    int asked = 0;
    if (row.answer != Answer::none) {
      // Fires in the event loop that runs while the question is open, inside request(). The
      // references it captures are still alive then.
      QTimer::singleShot(0, [&] {
        auto* dialog = shell.window->findChild<ConfirmDialog*>("quitQuestion");
        // In a lambda this leaves only the lambda; asked then stays 0 and the count below fails
        // too.
        ASSERT_TRUE(dialog);
        ++asked;
        // A second request while the question shows asks nothing more.
        EXPECT_FALSE(QuitGuard::allowsQuit());
        if (row.path == Path::closeButton) TestSupport::writePicture(shell.window.get(), "shell-quit-question.png");
        TessikButton* button = row.answer == Answer::quit ? dialog->actionButton() : dialog->cancelButton();
        QTest::mouseClick(button, Qt::LeftButton);
      });
    }
    request(shell, row.path);
    EXPECT_EQ(asked, row.answer == Answer::none ? 0 : 1);
    EXPECT_EQ(shell.quits, row.quits);
    // Holds for granted quits as well: the fixture counts the quit and the window stays open, so a
    // quit shows in shell.quits and not in visibility.
    EXPECT_TRUE(shell.window->isVisible());
    EXPECT_FALSE(shell.window->findChild<ConfirmDialog*>("quitQuestion"));
  }
  Motion::setReducesMotion(false);
}

TEST(QuitGuardTest, CtrlWOnAnotherWindowClosesOnlyThatWindow) {
  ShellWindow shell;
  // Always busy, so a request that reached the guarded window would have to ask. closeKeyWindow()
  // goes by the active window, which is why the other one is activated first.
  QuitGuard::watch(shell.window.get(), [] { return true; });
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  QuitGuard::closeKeyWindow();
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(shell.quits, 0);
  EXPECT_TRUE(shell.window->isVisible());
}
