/*
 * Drives the main window with key events and compares its menus, shortcuts, pages and geometry
 * with fixed tables. Tests of the finished shell go through ShellWindow. The menu bar test and the
 * end of the size test make a MainWindow themselves, since they look at it around its first show.
 * Actions are looked up by name, and the shortcuts are sent to the window as a user's keys would
 * be.
 */
#include "MainWindow.h"

#include "Core/BuildConfig.h"
#include "Features/AppHeader.h"

#include "Support/Sandbox.h"
#include "Support/ShellFixtures.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTest>

using TestSupport::ShellWindow;

TEST(MainWindowTest, MenusCarryTheirItemsAndShortcuts) {
  ShellWindow shell;
  const struct {
    const char* name;
    QKeySequence keys;
  } rows[] = {
      {"Open Save Folder", QKeySequence("Ctrl+Shift+D")}, {"Choose Save Folder…", QKeySequence("Ctrl+Shift+O")},
      {"Settings…", QKeySequence("Ctrl+,")},             {"Close", QKeySequence("Ctrl+W")},
      {"Quit", QKeySequence("Ctrl+Q")},                  {"Undo", QKeySequence("Ctrl+Z")},
      {"Redo", QKeySequence("Ctrl+Shift+Z")},            {"Cut", QKeySequence::Cut},
      {"Copy", QKeySequence::Copy},                      {"Paste", QKeySequence::Paste},
      {"Select All", QKeySequence::SelectAll},           {"Captions", QKeySequence("Ctrl+1")},
      {"History", QKeySequence("Ctrl+Y")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QAction* action = shell.window->action(row.name);
    // Fatal, because the next line dereferences the action; a missing item ends the test with its
    // name in the trace.
    ASSERT_TRUE(action);
    EXPECT_EQ(action->shortcut(), row.keys);
  }
  // The menus hold no item that opens a second window.
  QStringList titles;
  for (QMenu* menu : shell.window->menus()) titles << menu->title();
  // Only the first three titles are compared, so menus after View may change freely. A shorter
  // list makes the comparison fail and does not read past the end.
  EXPECT_EQ(titles.mid(0, 3), QStringList({"&File", "&Edit", "&View"}));
}

// The first frame does not wait for the menu bar (making it asks the session
// bus for a global menu): the shortcuts work from the start, and the bar with
// every item follows once the window is drawn.
TEST(MainWindowTest, TheMenuBarFollowsTheFirstFrameAndTheShortcutsWorkBefore) {
  Sandbox sandbox;
  MainWindow window;
  window.resize(1280, 860);
  window.show();
  // A window shortcut fires only in the active window, so the window is made active before the key
  // is sent.
  QApplication::setActiveWindow(&window);
  EXPECT_FALSE(window.findChild<QMenuBar*>());
  QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(window.root()->tab(), Tab::history);
  // Asked again after the key, to show that handling a shortcut does not itself bring the bar into
  // being.
  EXPECT_FALSE(window.findChild<QMenuBar*>());

  auto* bar = window.findChild<QMenuBar*>();
  // At most 100 turns of 10 ms, about a second. qWait runs the event loop, which work put off
  // until after the first frame needs; a plain sleep would hold it up.
  for (int i = 0; i < 100 && !bar; ++i) {
    QTest::qWait(10);
    bar = window.findChild<QMenuBar*>();
  }
  ASSERT_TRUE(bar);
  // Holds on both kinds of desktop: a bar handed to a global menu counts as visible, and one that
  // stays in the window is hidden.
  EXPECT_EQ(bar->isVisible(), bar->isNativeMenuBar());
  // All menus go into one list with "-" for a separator, so a single comparison checks order
  // within and across menus: Quit at index 6 ends one menu, Undo at 7 starts the next, and
  // Captions stands at 14.
  QStringList items;
  for (QMenu* menu : window.menus())
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
  EXPECT_EQ(items.mid(0, 15), QStringList({"Open Save Folder", "Choose Save Folder…", "-", "Settings…", "-", "Close",
                                           "Quit", "Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All",
                                           "Captions"}));
  EXPECT_EQ(items.mid(15, 2), QStringList({"-", "History"}));
  EXPECT_EQ(items.last(), "About Tessik");
}

TEST(MainWindowTest, ABuildWithoutAFeedOrSiteHasNoUpdateOrHelpItem) {
  // Both are C strings, and the dereference asks whether the first character is other than the
  // terminator. Either one being set skips the test, as its item may then exist.
  if (*BuildConfig::updateFeed || *BuildConfig::website) GTEST_SKIP() << "this build sets a feed or a site";
  ShellWindow shell;
  EXPECT_FALSE(shell.window->action("Check for Updates…"));
  EXPECT_FALSE(shell.window->action("Tessik Help"));
}

TEST(MainWindowTest, ShortcutsSwitchPagesAndCtrlEIsInertWithoutAnExportableDocument) {
  ShellWindow shell;
  RootView& root = shell.root();
  int exports = 0;
  // Stands in for the dialog and only counts the calls. Ctrl+E is pressed on the history page and
  // again on the captions page, and neither press may reach it.
  root.exportDialog = [&](RootView&, std::shared_ptr<CaptionProject>) {
    ++exports;
    return nullptr;
  };
  QTest::keyClick(shell.window.get(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(root.tab(), Tab::history);
  QTest::keyClick(shell.window.get(), Qt::Key_E, Qt::ControlModifier);
  QTest::keyClick(shell.window.get(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_EQ(root.tab(), Tab::settings);
  QTest::keyClick(shell.window.get(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(root.tab(), Tab::captions);
  QTest::keyClick(shell.window.get(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(exports, 0);
}

TEST(MainWindowTest, TheWindowFitsTheScreensAvailableArea) {
  using Fit = MainWindow::Fit;
  // A fit is the window's rectangle, then its minimum size. On the large screen 1280 x 860 is
  // centred: (2560 - 1280) / 2 = 640 and (1440 - 860) / 2 = 290. Under the panel the offset is
  // added: 32 + (1048 - 860) / 2 = 126. A side that does not fit takes the available length, 750
  // for 860, and the minimum shrinks only when the screen is below it.
  const struct {
    const char* screen;
    QRect available;
    Fit fit;
  } rows[] = {
      {"large", {0, 0, 2560, 1440}, {{640, 290, 1280, 860}, {1040, 700}}},
      {"with a panel", {0, 32, 1920, 1048}, {{320, 126, 1280, 860}, {1040, 700}}},
      {"2600 x 1500 at scale 2", {0, 0, 1300, 750}, {{10, 0, 1280, 750}, {1040, 700}}},
      {"smaller than the minimum", {100, 0, 1000, 650}, {{100, 0, 1000, 650}, {1000, 650}}},
      {"none known", {}, {{0, 0, 1280, 860}, {1040, 700}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.screen);
    EXPECT_EQ(MainWindow::fit(row.available), row.fit);
  }
  // This test's own screen is smaller than the window's usual size: the window opens on it whole.
  MainWindow window;
  const QRect available = window.screen()->availableGeometry();
  // The checks below mean something only on a narrow screen, so a wider one fails here and does
  // not pass unnoticed.
  ASSERT_LT(available.width(), 1280);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // frameGeometry includes the frame around the window, which is known only once the window is
  // exposed.
  EXPECT_TRUE(available.contains(window.frameGeometry())) << available.width() << "x" << available.height();
  EXPECT_LE(window.minimumWidth(), available.width());
  EXPECT_LE(window.minimumHeight(), available.height());
}
