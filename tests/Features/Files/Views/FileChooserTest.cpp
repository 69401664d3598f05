/*
 * Drives the file chooser from a request for media kinds to the callback that gets the chosen
 * paths. The first test swaps the panel for a function and clicks the button of a file bar; the
 * others open a real Qt dialog and steer it from a timer, since open() returns after the dialog
 * has closed. The start folder falls back from the last used one to the desktop's videos folder
 * and then to home. The last test follows keyboard focus back to the window below.
 */
#include "Features/Files/Views/FileChooser.h"

#include "Features/Files/Views/FileBar.h"
#include "Components/TessikButton.h"

#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

TEST(FileChooserTest, OffersTheVideoAndAudioExtensionsAndHandsOverEveryChosenFile) {
  const FileChooser::Request request{{MediaKind::video, MediaKind::audio}, "Choose videos"};
  const QStringList patterns = request.patterns();
  // 15 video and 14 audio extensions, each turned into a "*." pattern.
  EXPECT_EQ(patterns.size(), 29);
  EXPECT_EQ(patterns.first(), "*.3gp");
  EXPECT_TRUE(patterns.contains("*.mka"));
  EXPECT_FALSE(patterns.contains("*.png"));
  EXPECT_TRUE(FileChooser::Request{}.patterns().isEmpty());

  std::optional<QStringList> answer = QStringList{"/a.mp4", "/b.mov", "/c.mkv"};
  // Stands in for the dialog until it is replaced, and reads answer by reference: a list means
  // chosen files, an empty optional means cancelled.
  FileChooser::setPanelForTesting([&](const FileChooser::Request& r) {
    EXPECT_EQ(r.title, "Choose videos");
    return answer;
  });
  int calls = 0;
  QStringList got;
  FileBar bar(true, "Drop videos anywhere on this page", "Choose videos",
              [&] { FileChooser::open(request, [&](const QStringList& files) { ++calls, got = files; }); });
  bar.resize(600, 52);
  bar.show();
  EXPECT_EQ(bar.button()->variant(), TessikButton::Variant::primary);
  QTest::mouseClick(bar.button(), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, *answer);
  // Cancelling calls nothing.
  answer.reset();
  QTest::mouseClick(bar.button(), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  // The function holds references to this test's locals and the later tests need the real dialog,
  // so it has to go before the test ends.
  FileChooser::setPanelForTesting({});
}

TEST(FileChooserTest, ThePanelOpensInTheFolderLastUsedElseTheDesktopsVideosFolder) {
  Sandbox sandbox;
  const QString home = QDir::homePath();
  const QString filme = sandbox.file("Filme");
  QDir().mkpath(filme);
  // The desktop's user folders name its Videos folder.
  sandbox.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  EXPECT_EQ(FileChooser::startFolder({}), filme);
  EXPECT_EQ(FileChooser::startFolder(sandbox.file("gone")), filme);
  const QString takes = sandbox.file("Takes");
  QDir().mkpath(takes);
  EXPECT_EQ(FileChooser::startFolder(takes), takes);
  QFile::remove(sandbox.file(".config/user-dirs.dirs"));
  QDir(filme).removeRecursively();
  // With both the setting and its folder gone, home is the last resort.
  EXPECT_EQ(FileChooser::startFolder({}), home);

  // The real panel (Qt's own here, where no desktop offers one) opens there, and
  // the folder the user chose from is the next panel's.
  sandbox.write(".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  QDir().mkpath(filme);
  const QString clip = sandbox.write("Takes/one.mp4", "not really");
  QStringList openedAt;
  for (int round = 0; round < 2; ++round) {
    // Queued before open(), which doesn't return while the dialog is up; the timer fires in the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
      TestSupport::waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, 5000);
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      openedAt << panel->directory().absolutePath();
      if (round == 0) {
        panel->selectFile(clip);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
      } else {
        panel->reject();
      }
    });
    QStringList got;
    FileChooser::open({{MediaKind::video}, "Choose videos"}, [&](const QStringList& files) { got = files; });
    EXPECT_EQ(got, round == 0 ? QStringList{clip} : QStringList{});
  }
  EXPECT_EQ(openedAt, (QStringList{filme, takes}));
}

TEST(FileChooserTest, TheWindowUnderThePanelHasTheKeyboardAgainOnceItCloses) {
  Sandbox sandbox;
  QWidget window;
  window.resize(400, 300);
  window.show();
  window.activateWindow();
  // The window must really be active first, or the check after the dialog would prove nothing.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000));
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "chosen" : "cancelled");
    const QString clip = sandbox.write("Takes/one.mp4", "not really");
    QTimer::singleShot(0, [&] {
      TestSupport::waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }, 5000);
      auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!panel) return;
      panel->selectFile(clip);
      if (accept) QMetaObject::invokeMethod(panel, "accept");
      else panel->reject();
    });
    FileChooser::open({{MediaKind::video}, "Choose videos"}, [](const QStringList&) {}, &window);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000));
  }
}
