#include "MainWindow.h"

#include "Core/BuildConfig.h"
#include "Features/AppHeader.h"

#include "Support/ShellFixtures.h"

#include <gtest/gtest.h>

#include <QMenu>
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
    ASSERT_TRUE(action);
    EXPECT_EQ(action->shortcut(), row.keys);
  }
  // The menus hold no item that opens a second window.
  QStringList titles;
  for (QMenu* menu : shell.window->menus()) titles << menu->title();
  EXPECT_EQ(titles.mid(0, 3), QStringList({"&File", "&Edit", "&View"}));
}

TEST(MainWindowTest, ABuildWithoutAFeedOrSiteHasNoUpdateOrHelpItem) {
  if (*BuildConfig::updateFeed || *BuildConfig::website) GTEST_SKIP() << "this build sets a feed or a site";
  ShellWindow shell;
  EXPECT_FALSE(shell.window->action("Check for Updates…"));
  EXPECT_FALSE(shell.window->action("Tessik Help"));
}

TEST(MainWindowTest, ShortcutsSwitchPagesAndCtrlEIsInertWithoutAnExportableDocument) {
  ShellWindow shell;
  RootView& root = shell.root();
  int exports = 0;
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
