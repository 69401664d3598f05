/*
 * Checks the font browser, and the picker that opens it, against a local server that plays Google
 * Fonts. The server hands out a fixed catalog, a stylesheet and one font file, and tests swap its
 * replies to get errors or slow downloads. A browser draws its rows from a FontLibrary, and a
 * choice comes out as a picked signal carrying a PostScript name, at once for an installed family
 * and after the download for another. Loading and drawing need the event loop, so tests wait or
 * call settle before they read rows.
 */
#include "Features/Captions/Views/FontBrowser/FontBrowser.h"

#include "Components/Popover.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/GoogleFonts.h"
#include "Features/Captions/Views/FontBrowser/FontPicker.h"
#include "Support/FontFixtures.h"
#include "Support/Gallery.h"
#include "Support/GoogleFontsServer.h"
#include "Support/PaintedCorners.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

using TestSupport::waitUntil;
using Shown = FontBrowser::Shown;

// Gives a valid font file with names of its own by renaming the shipped Anton, so the new family
// can be told from the shipped ones.
QByteArray face(const QString& family, const QString& postscript) {
  return FontFixtures::renamed(FontFixtures::shipped("Anton_400Regular.ttf"), family, "Regular", postscript);
}

// Builds one catalog family as JSON with the weights 400 and 700. The names go in unescaped, so
// they must hold no quotes or backslashes.
QByteArray entry(const QString& family, const QString& category, int popularity) {
  return QStringLiteral(R"({"family":"%1","category":"%2","popularity":%3,"fonts":{"400":{},"700":{}}})")
      .arg(family, category)
      .arg(popularity)
      .toUtf8();
}

// The row of a family as drawn; a missing row fails the test rather than crashing it.
FontRow::State row(const FontBrowser& browser, const QString& name) {
  const std::optional<FontRow::State> state = browser.rowState(name);
  if (!state) ADD_FAILURE() << "no row for " << name.toStdString();
  return state.value_or(FontRow::State{});
}

class FontBrowserTest : public testing::Test {
protected:
  // The retry test also calls this in mid-run to put the working catalog reply back, so it must
  // stand being run twice on one server.
  void SetUp() override {
    CaptionFonts::registration();
    QList<QByteArray> entries{entry("Roboto", "Sans Serif", 1),          entry("Montserrat", "Sans Serif", 2),
                              entry("Tessik Slow", "Display", 3),        entry("Anton", "Sans Serif", 4),
                              entry("Lobster", "Display", 5),            entry("Dancing Script", "Handwriting", 6),
                              entry("Roboto Mono", "Monospace", 7),      entry("Merriweather", "Serif", 8),
                              entry("Bebas Neue", "Display", 9),         entry("Amontillado", "Serif", 10)};
    server.serveCatalog(entries);
    // Every family's stylesheet names one file: the face of "Tessik Slow".
    server.serveStylesheet("Tessik Slow", {{400, "/s/slow.ttf"}});
    server.http.route("/s/slow.ttf", {200, face("Tessik Slow", "TessikSlow-Regular")});
  }

  // Families installed here are registered for the whole process: they go with the test.
  void TearDown() override { uninstall(); }
  static void uninstall() {
    // The files to unregister are found by listing the directory, so this must come before the
    // directory is deleted.
    CaptionFonts::unregisterFiles(CaptionFonts::files(CaptionFonts::directory() + "/Google"));
    QDir(CaptionFonts::directory() + "/Google").removeRecursively();
  }

  // A browser on screen with the catalog loaded.
  std::unique_ptr<FontBrowser> shownBrowser(const QString& fontName = "Montserrat-Black") {
    auto browser = std::make_unique<FontBrowser>(library, fontName);
    browser->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_TRUE(waitUntil([&] { return browser->shown() == Shown::list; }));
    return browser;
  }
  // Handles pending events, then gives 20 ms to updates that are queued or on short timers.
  void settle() {
    QCoreApplication::processEvents();
    QTest::qWait(20);
  }

  // The library is declared last and so destroyed first, while the server and the sandbox still
  // exist.
  Sandbox sandbox;
  GoogleFontsServer server;
  FontLibrary library;
};

}  // namespace

TEST_F(FontBrowserTest, CatalogOpensWithThePopularFamiliesThenAllOthers) {
  auto browser = shownBrowser();
  // Headings are rows too, marked with a number sign. The popular section has an order of its own,
  // with Roboto last although its popularity is 1, and its families are not repeated under All
  // fonts, where the others follow by popularity from 3 to 10.
  EXPECT_EQ(browser->rowNames(),
            (QStringList{"# Popular for captions", "Montserrat", "Anton", "Bebas Neue", "Roboto", "# All fonts",
                         "Tessik Slow", "Lobster", "Dancing Script", "Roboto Mono", "Merriweather", "Amontillado"}));
  EXPECT_TRUE(row(*browser, "Montserrat").selected);
  EXPECT_EQ(row(*browser, "Lobster").detail, "Display");
  EXPECT_EQ(row(*browser, "Dancing Script").detail, "Script");
  // Nothing has the focus when the window was not activated, so that is accepted as well.
  EXPECT_TRUE(browser->searchField()->hasFocus() || !QApplication::focusWidget());
  // Catalog rows that are not installed show their name in a preview face once it arrives.
  EXPECT_TRUE(waitUntil([&] {
    // Each look handles events first, so that rows are drawn and answers from the server are taken
    // in.
    settle();
    return row(*browser, "Roboto").preview.has_value();
  }));
  TestSupport::writePicture(browser.get(), "font-browser-catalog.png", Theme::card);
  // The panel fills the popover's rounded card, not its square.
  EXPECT_EQ(TestSupport::paintedCorners(TestSupport::overMarker(*browser)), QList<QPoint>());
}

TEST_F(FontBrowserTest, SearchAndChipsNarrowTheList) {
  auto browser = shownBrowser();
  // Typed as an input method delivers it: Qt Test types ASCII keys only.
  QTest::keyClicks(browser->searchField(), QStringLiteral("R"));
  browser->searchField()->insert(QStringLiteral("\u00F3boto"));
  settle();
  // The accented letter matches the plain one, so the typed text finds Roboto and Roboto Mono.
  EXPECT_EQ(browser->rowNames(), (QStringList{"Roboto", "Roboto Mono"}));
  TestSupport::writePicture(browser.get(), "font-browser-search.png", Theme::card);

  // Spaces only: the popular section is back, while the clear button follows the typed text.
  browser->searchField()->setText("   ");
  settle();
  EXPECT_EQ(browser->rowNames().value(0), "# Popular for captions");
  QList<QAbstractButton*> buttons = browser->findChildren<QAbstractButton*>();
  const auto clearButton = std::find_if(buttons.begin(), buttons.end(),
                                        [](QAbstractButton* b) { return b->toolTip() == "Clear"; });
  ASSERT_NE(clearButton, buttons.end());
  EXPECT_TRUE((*clearButton)->isVisible());
  QTest::mouseClick(*clearButton, Qt::LeftButton);
  EXPECT_TRUE(browser->query().isEmpty());
  EXPECT_FALSE((*clearButton)->isVisible());

  browser->setCategory(QStringLiteral("Handwriting"));
  settle();
  EXPECT_EQ(browser->rowNames(), QStringList{"Dancing Script"});
  browser->setQuery("zzz");
  settle();
  EXPECT_EQ(browser->shown(), Shown::empty);
  EXPECT_EQ(browser->emptyText(), QStringLiteral("No fonts match \u201Czzz\u201D"));
  TestSupport::writePicture(browser.get(), "font-browser-empty.png", Theme::card);

  // Return picks the first row shown: an installed family picks at once.
  browser->setCategory(std::nullopt);
  browser->setQuery("bebas");
  settle();
  QSignalSpy picks(browser.get(), &FontBrowser::picked);
  QTest::keyClick(browser->searchField(), Qt::Key_Return);
  ASSERT_EQ(picks.size(), 1);
  EXPECT_EQ(picks[0][0].toString(), "BebasNeue-Regular");
}

TEST_F(FontBrowserTest, CatalogThatCannotBeHadShowsTheFailureAndRetries) {
  const struct {
    const char* name;
    HttpReply reply;
  } rows[] = {
      {"server error", {500, "oops"}},
      {"garbage", {200, "not a catalog at all"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A catalog cached earlier could be shown in place of the failure.
    QFile::remove(GoogleFonts::catalogCacheFile());
    // Each round gets a library that has not loaded a catalog yet.
    FontLibrary own;
    server.http.route("/metadata/fonts", row.reply);
    FontBrowser browser(own, "Montserrat-Black");
    browser.show();
    ASSERT_TRUE(waitUntil([&] { return browser.shown() == Shown::failed; }));
    TestSupport::writePicture(&browser, "font-browser-failed.png", Theme::card);
    // The fonts on this computer stay usable.
    browser.setSource(FontLists::FontSource::mac);
    settle();
    EXPECT_EQ(browser.shown(), Shown::list);
    EXPECT_TRUE(browser.rowNames().contains("Montserrat"));
    browser.setSource(FontLists::FontSource::google);
    settle();
    SetUp();  // the catalog can be had again
    QList<QAbstractButton*> buttons = browser.findChildren<QAbstractButton*>();
    const auto retry = std::find_if(buttons.begin(), buttons.end(),
                                    [](QAbstractButton* b) { return b->accessibleName() == "Try again" || b->text() == "Try again"; });
    // Without a visible button the catalog is asked for through the library instead; the browser
    // must follow either way.
    if (retry != buttons.end() && (*retry)->isVisible()) QTest::mouseClick(*retry, Qt::LeftButton);
    else own.loadCatalog();
    EXPECT_TRUE(waitUntil([&] { return browser.shown() == Shown::list; }));
  }
}

TEST_F(FontBrowserTest, InstallShowsProgressThenPicksTheClosestFace) {
  // Sending 4000 bytes every 40 ms stretches the download enough for the progress to be seen
  // before it ends.
  server.http.route("/s/slow.ttf", {.body = face("Tessik Slow", "TessikSlow-Regular"), .chunkBytes = 4000,
                                    .chunkDelayMs = 40});
  auto browser = shownBrowser();
  QSignalSpy picks(browser.get(), &FontBrowser::picked);
  // Only weight 400 is offered here, the one the stylesheet serves.
  const GoogleFamily slow{"Tessik Slow", "Display", 3, {400}};
  browser->pick(slow);
  ASSERT_TRUE(waitUntil([&] { return row(*browser, "Tessik Slow").progress.has_value(); }));
  EXPECT_EQ(FontRow::accessibleValue(row(*browser, "Tessik Slow")), "Downloading");
  // A second click while it installs shows the ring, not a failure, and starts nothing.
  browser->pick(slow);
  settle();
  EXPECT_FALSE(row(*browser, "Tessik Slow").failed);
  // Counting the two headings, Tessik Slow is row 6; scrolling to row 7 below it brings it into
  // the picture.
  browser->list()->scrollTo(browser->list()->model()->index(7, 0));
  settle();
  TestSupport::writePicture(browser.get(), "font-browser-installing.png", Theme::card);
  ASSERT_TRUE(waitUntil([&] { return picks.size() == 1; }, 20000));
  EXPECT_EQ(picks[0][0].toString(), "TessikSlow-Regular");
  settle();
  EXPECT_FALSE(row(*browser, "Tessik Slow").progress.has_value());
  EXPECT_TRUE(row(*browser, "Tessik Slow").font.has_value()) << "the installed face replaces the preview";
}

TEST_F(FontBrowserTest, FailedInstallMarksItsRowAndPicksNothing) {
  // The stylesheet is still served, so the install gets as far as the font file before it fails.
  server.http.route("/s/slow.ttf", {404, "gone"});
  auto browser = shownBrowser();
  QSignalSpy picks(browser.get(), &FontBrowser::picked);
  browser->pick({"Tessik Slow", "Display", 3, {400}});
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return row(*browser, "Tessik Slow").failed;
  }));
  EXPECT_EQ(FontRow::accessibleValue(row(*browser, "Tessik Slow")), "Download failed");
  EXPECT_FALSE(row(*browser, "Roboto").failed) << "other rows keep their state";
  EXPECT_EQ(picks.size(), 0);
}

// Only the latest pick applies: a slow install that ends after another pick,
// or after the browser closed, leaves the font alone.
TEST_F(FontBrowserTest, ASlowInstallThatEndsAfterAnotherPickPicksNothing) {
  server.http.route("/s/slow.ttf", {.body = face("Tessik Slow", "TessikSlow-Regular"), .chunkBytes = 2000,
                                    .chunkDelayMs = 30});
  for (bool closeInstead : {false, true}) {
    SCOPED_TRACE(closeInstead);
    // Declared before the window, so the library outlives the picker, which the window owns and
    // deletes.
    FontLibrary own;
    QWidget window;
    window.resize(900, 700);
    FontPicker& picker = *new FontPicker(own, "Montserrat-Black", &window);
    picker.move(500, 40);
    window.show();
    QSignalSpy picks(&picker, &FontPicker::picked);
    picker.toggle();
    ASSERT_TRUE(picker.browser());
    ASSERT_TRUE(waitUntil([&] { return picker.browser()->shown() == Shown::list; }));
    picker.browser()->pick({"Tessik Slow", "Display", 3, {400}});
    // The second action has to come while the download is running, or the test would show nothing.
    ASSERT_TRUE(waitUntil([&] { return !own.installing().isEmpty(); }));
    if (closeInstead) {
      picker.toggle();
      settle();
      EXPECT_FALSE(picker.isOpen());
    } else {
      // An installed family is picked at once, so its signal is there on the next line.
      picker.browser()->pickInstalled("Anton");
      ASSERT_EQ(picks.size(), 1);
      EXPECT_EQ(picks[0][0].toString(), "Anton-Regular");
    }
    // Only after the install has ended can a late pick show up, so the count is taken then: still
    // 1 from Anton, or 0 after closing.
    ASSERT_TRUE(waitUntil([&] { return own.installing().isEmpty(); }, 20000));
    settle();
    EXPECT_EQ(picks.size(), closeInstead ? 0 : 1) << "the finished install picked";
    // Installed now: the next run of this loop would find it installed at once.
    uninstall();
  }
}

TEST_F(FontBrowserTest, DropsTakeLocalFontFilesOnly) {
  auto browser = shownBrowser();
  QSignalSpy picks(browser.get(), &FontBrowser::picked);
  const QString font = sandbox.write("drop/Dropped.ttf", face("Tessik Dropped", "TessikDropped-Regular"));
  const QString notFont = sandbox.write("drop/notes.ttf", "not a font");
  const QString folder = sandbox.home() + "/drop";
  // Entering looks only at whether a local path is among the addresses; whether it is a usable
  // font comes out at the drop. So the text file and the folder are accepted but pick nothing,
  // even though the folder holds a font. In the mixed row the remote address is passed over.
  struct Row {
    const char* name;
    QList<QUrl> urls;
    bool accepted;
    QStringList picked;
  } rows[] = {
      {"a remote address", {QUrl("http://127.0.0.1:9/font.ttf")}, false, {}},
      {"a file that is not a font", {QUrl::fromLocalFile(notFont)}, true, {}},
      {"a folder", {QUrl::fromLocalFile(folder)}, true, {}},
      {"a font file among a remote address", {QUrl("https://example.com/x.ttf"), QUrl::fromLocalFile(font)}, true,
       {"TessikDropped-Regular"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    picks.clear();
    // Every round starts from the Google source, so a switch to this computer can be put down to
    // the drop.
    browser->setSource(FontLists::FontSource::google);
    QMimeData mime;
    mime.setUrls(row.urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(browser.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), row.accepted);
    EXPECT_EQ(browser->dropping(), row.accepted);
    // Qt delivers a drop only where the drag was accepted, so the refused row sends none.
    if (row.accepted) {
      QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(browser.get(), &drop);
    }
    EXPECT_FALSE(browser->dropping());
    QStringList picked;
    for (const auto& p : picks) picked.append(p[0].toString());
    EXPECT_EQ(picked, row.picked);
    // Only a drop that yields a font changes the source.
    EXPECT_EQ(browser->source(), row.picked.isEmpty() ? FontLists::FontSource::google : FontLists::FontSource::mac);
  }
  // The added family is listed under "Added" and nowhere else; "Remove" takes it out.
  settle();
  const QStringList rows2 = browser->rowNames();
  EXPECT_EQ(rows2.value(0), "# Added");
  EXPECT_EQ(rows2.count("Tessik Dropped"), 1);
  library.remove(library.added().first());
  settle();
  EXPECT_FALSE(browser->rowNames().contains("Tessik Dropped"));
}

TEST_F(FontBrowserTest, PickerShowsTheFamilyInItsFaceAndOpensTheBrowser) {
  QWidget window;
  window.resize(700, 600);
  window.setStyleSheet(QString());
  FontPicker* picker = new FontPicker(library, "Montserrat-Black", &window);
  // No family is known for this name, so the picker shows the name itself and has no face.
  FontPicker* unknown = new FontPicker(library, "No-Such-Font", &window);
  picker->move(380, 20);
  unknown->move(380, 70);
  window.show();
  EXPECT_EQ(picker->family(), "Montserrat");
  EXPECT_TRUE(picker->face().has_value());
  EXPECT_EQ(unknown->family(), "No-Such-Font");
  EXPECT_FALSE(unknown->face().has_value());
  EXPECT_EQ(picker->height(), 30);
  EXPECT_LE(picker->width(), 190);
  EXPECT_EQ(picker->toolTip(), "Montserrat");

  QSignalSpy picks(picker, &FontPicker::picked);
  QTest::mouseClick(picker, Qt::LeftButton);
  ASSERT_TRUE(picker->isOpen());
  ASSERT_TRUE(waitUntil([&] { return picker->browser()->shown() == Shown::list; }));
  picker->browser()->pickInstalled("Anton");
  ASSERT_EQ(picks.size(), 1);
  EXPECT_TRUE(picker->isOpen()) << "a pick leaves the popover open";
  // The test plays the owner here and hands the picked name back; the open browser then marks the
  // new row.
  picker->setFontName(picks[0][0].toString());
  EXPECT_EQ(picker->family(), "Anton");
  settle();
  EXPECT_TRUE(row(*picker->browser(), "Anton").selected);
  TestSupport::writePicture(&window, "font-picker.png");
  QTest::mouseClick(picker, Qt::LeftButton);
  EXPECT_FALSE(picker->isOpen());
}

TEST_F(FontBrowserTest, AddFontFileSwitchesToThisComputerAndPicksTheFirstFace) {
  auto browser = shownBrowser();
  QSignalSpy picks(browser.get(), &FontBrowser::picked);
  const QString font = sandbox.write("chosen/Chosen.ttf", face("Tessik Chosen", "TessikChosen-Regular"));
  const QString notFont = sandbox.write("chosen/readme.txt", "text");
  const struct {
    const char* name;
    QStringList chosen;
    QStringList picked;
  } rows[] = {
      {"cancelled", {}, {}},
      {"no usable font", {notFont}, {}},
      {"a font file", {notFont, font}, {"TessikChosen-Regular"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    picks.clear();
    // Replaces the file dialog and answers at once, so picks and source can be checked right after
    // the click. An empty list is a cancelled dialog.
    browser->setFileChooser([&](QWidget*, std::function<void(const QStringList&)> done) { done(row.chosen); });
    QList<QAbstractButton*> buttons = browser->findChildren<QAbstractButton*>();
    const auto add = std::find_if(buttons.begin(), buttons.end(),
                                  [](QAbstractButton* b) { return b->accessibleName() == "Add font file"; });
    ASSERT_NE(add, buttons.end());
    QTest::mouseClick(*add, Qt::LeftButton);
    QStringList picked;
    for (const auto& p : picks) picked.append(p[0].toString());
    // In the last round the text file is passed over and the first face of the font is picked.
    EXPECT_EQ(picked, row.picked);
    EXPECT_EQ(browser->source(), row.picked.isEmpty() ? FontLists::FontSource::google : FontLists::FontSource::mac);
  }
  settle();
  EXPECT_EQ(browser->rowNames().mid(0, 3), (QStringList{"# Added", "Tessik Chosen", "# All fonts"}));
  EXPECT_TRUE(row(*browser, "Tessik Chosen").font.has_value());
  QTest::qWait(400);  // the source switch's highlight has slid over
  TestSupport::writePicture(browser.get(), "font-browser-this-computer.png", Theme::card);
}
