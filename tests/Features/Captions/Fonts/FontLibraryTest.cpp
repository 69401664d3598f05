#include "Features/Captions/Fonts/FontLibrary.h"

#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/FontCatalog.h"
#include "Support/FontFixtures.h"
#include "Support/GoogleFontsServer.h"
#include "Support/Sandbox.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The font data is the same whatever the arguments; just the names differ, and those are what the
// library groups and looks up by.
QByteArray face(const QString& family, const QString& style, const QString& postscript) {
  return FontFixtures::renamed(FontFixtures::shipped("Anton_400Regular.ttf"), family, style, postscript);
}

QStringList families(const QList<FontLibrary::Added>& added) {
  QStringList out;
  for (const auto& a : added) out.append(a.family);
  return out;
}

}

// Members are built in the order declared, so the sandbox and the server are in place before the
// library is made. That order matters because a FontLibrary reads the added folder during
// construction.
class FontLibraryTest : public testing::Test {
protected:
  Sandbox sandbox;
  GoogleFontsServer server;
  FontLibrary library;

  // Installs and waits; answers the store's answer.
  bool install(const GoogleFamily& family) {
    std::optional<bool> answer;
    library.install(family, [&](bool ok) { answer = ok; });
    // The callback may run inside install or later from the event loop; waiting on the optional
    // covers both. A timeout is reported here and then counts as false.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(false);
  }
  QString added(const QString& name) const { return FontLibrary::addedFolder() + "/" + name; }
  QStringList addedFiles() const {
    // Hidden files are listed too, so a temporary copy left behind under a dot name would show up.
    return QDir(FontLibrary::addedFolder()).entryList(QDir::Files | QDir::Hidden);
  }
};

// The server fails first and recovers later, so one library passes through loading, failed,
// loading and ready.
TEST_F(FontLibraryTest, LoadCatalogRunsOneLoadAndRetriesOnlyAfterFailure) {
  const QByteArray entry = R"({"family":"Bebas Neue","category":"Display","popularity":9,"fonts":{"400":{}}})";
  server.serveCatalog({entry}, 500);
  QList<FontLibrary::CatalogState> states;
  QObject::connect(&library, &FontLibrary::catalogStateChanged, [&] { states.append(library.catalogState()); });

  library.loadCatalog();
  // Made while the first load is still running, this call must join it: the request count stays 1
  // and no second loading state is recorded.
  library.loadCatalog();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return library.catalogState() == FontLibrary::CatalogState::failed; }));
  EXPECT_EQ(server.requestsTo("/metadata/fonts"), 1);
  EXPECT_TRUE(library.catalog().isEmpty());

  server.serveCatalog({entry});
  // A failed state does not block another attempt, so this sends the second request.
  library.loadCatalog();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return library.catalogState() == FontLibrary::CatalogState::ready; }));
  EXPECT_EQ(library.catalog(), (QList<GoogleFamily>{{"Bebas Neue", "Display", 9, {400}}}));
  // Once ready, loading again does nothing: the state stays ready right after the call and the
  // count stays at 2.
  library.loadCatalog();
  EXPECT_EQ(library.catalogState(), FontLibrary::CatalogState::ready);
  EXPECT_EQ(server.requestsTo("/metadata/fonts"), 2);
  using S = FontLibrary::CatalogState;
  EXPECT_EQ(states, (QList<S>{S::loading, S::failed, S::loading, S::ready}));
}

// No waiting takes place, so the answer has to arrive before install returns. A font from the
// system and one that ships with the program both count as provided, and neither raises the
// revision.
TEST_F(FontLibraryTest, FamilyAlreadyProvidedAnswersTrueWithoutDownload) {
  for (const char* name : {"DejaVu Sans", "Montserrat"}) {
    SCOPED_TRACE(name);
    std::optional<bool> answer;
    library.install({name, "", 1, {400}}, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, true);
  }
  EXPECT_EQ(library.revision(), 0);
  EXPECT_TRUE(library.installing().isEmpty());
  EXPECT_TRUE(server.http.requests().isEmpty());
}

TEST_F(FontLibraryTest, InstallDownloadsRegistersAndReportsProgress) {
  const GoogleFamily family{"Tessik Sample", "Display", 3, {400, 900}};
  server.serveStylesheet("Tessik Sample", {{400, "/s/r.ttf"}, {900, "/s/b.ttf"}});
  server.serveFont("/s/r.ttf", face("Tessik Sample", "Regular", "TessikSample-Regular"));
  server.serveFont("/s/b.ttf", face("Tessik Sample", "Black", "TessikSample-Black"));
  QList<QMap<QString, double>> seen;
  // Takes a copy of the whole progress map at each signal, so the sequence can be checked after
  // the install has finished.
  QObject::connect(&library, &FontLibrary::installingChanged, [&] { seen.append(library.installing()); });

  std::optional<bool> answer, second;
  library.install(family, [&](bool ok) { answer = ok; });
  EXPECT_EQ(library.installing(), (QMap<QString, double>{{"Tessik Sample", 0.0}}));
  library.install(family, [&](bool ok) { second = ok; });
  // A second request for a family that is already being installed is turned down at once and does
  // not wait for the first one's result.
  EXPECT_EQ(second, false);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));

  EXPECT_EQ(answer, true);
  EXPECT_EQ(library.revision(), 1);
  EXPECT_TRUE(library.installing().isEmpty());
  EXPECT_TRUE(library.failures().isEmpty());
  // The least that must be seen is the start at 0.0, the finish at 1.0 and the empty map once the
  // family is taken off. Steps between them are allowed, so the checks count from both ends.
  ASSERT_GE(seen.size(), 3);
  EXPECT_EQ(seen.first().value("Tessik Sample", -1), 0.0);
  EXPECT_EQ(seen[seen.size() - 2].value("Tessik Sample", -1), 1.0);
  EXPECT_TRUE(seen.last().isEmpty());
  EXPECT_EQ(FontCatalog::members("Tessik Sample").size(), 2);
  // Montserrat-Black is matched by weight, which proves that both new faces are registered with
  // their own styles.
  EXPECT_EQ(FontCatalog::closest("Tessik Sample", "Montserrat-Black"), "TessikSample-Black");
  // Late events change nothing any more.
  QCoreApplication::processEvents();
  EXPECT_TRUE(library.installing().isEmpty());
  // Now installed: answered at once.
  std::optional<bool> again;
  library.install(family, [&](bool ok) { again = ok; });
  EXPECT_EQ(again, true);
  // Neither the refused second call nor the later repeat reached the server.
  EXPECT_EQ(server.requestsTo("/css2"), 1);
}

// A download error puts the family name into failures and leaves the revision alone, since no font
// was added.
TEST_F(FontLibraryTest, FailedInstallIsRecordedAndClearedWhenTriedAgain) {
  const GoogleFamily family{"Tessik Retry", "", 3, {400}};
  server.http.route("/css2", {500, "unavailable"});
  EXPECT_FALSE(install(family));
  EXPECT_EQ(library.failures(), QSet<QString>{"Tessik Retry"});
  EXPECT_TRUE(library.installing().isEmpty());
  EXPECT_EQ(library.revision(), 0);

  server.serveStylesheet("Tessik Retry", {{400, "/s/r.ttf"}});
  server.serveFont("/s/r.ttf", face("Tessik Retry", "Regular", "TessikRetry-Regular"));
  std::optional<bool> answer;
  library.install(family, [&](bool ok) { answer = ok; });
  // Checked before waiting: the old failure must vanish when the new attempt starts, not when it
  // succeeds.
  EXPECT_TRUE(library.failures().isEmpty());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, true);
}

// The download itself works, so this is no failure and the revision rises. The answer is still
// false because the files carry another family name and the requested one remains unavailable.
TEST_F(FontLibraryTest, InstalledFilesOfAnotherFamilyAnswerFalseWithoutFailure) {
  server.serveStylesheet("Tessik Named", {{400, "/s/r.ttf"}});
  server.serveFont("/s/r.ttf", face("Tessik Other", "Regular", "TessikOther-Regular"));
  EXPECT_FALSE(install({"Tessik Named", "", 1, {400}}));
  EXPECT_TRUE(library.failures().isEmpty());
  EXPECT_EQ(library.revision(), 1);
  EXPECT_TRUE(CaptionFonts::face("TessikOther-Regular").has_value());
}

// Files are judged by their content as well as their kind: Notes.ttf has a font's extension but
// holds text. Unusable files are skipped and do not stop the others in the same call.
TEST_F(FontLibraryTest, AddCopiesReadableFontsAndAnswersTheFirstFace) {
  const QString woff = sandbox.write("in/Font.woff", "wOFF....");
  const QString text = sandbox.write("in/Notes.ttf", "just text");
  const QString foo = sandbox.write("in/Foo.ttf", face("Foo", "Bold", "Foo-Bold"));

  EXPECT_EQ(library.add({woff, text}), std::nullopt);
  EXPECT_TRUE(addedFiles().isEmpty());
  // The revision goes up once per add call, even when nothing was accepted.
  EXPECT_EQ(library.revision(), 1);

  EXPECT_EQ(library.add({text, foo}), "Foo-Bold");
  EXPECT_EQ(addedFiles(), QStringList{"Foo.ttf"});
  EXPECT_EQ(library.added(), (QList<FontLibrary::Added>{{"Foo", {added("Foo.ttf")}}}));
  ASSERT_TRUE(CaptionFonts::face("Foo-Bold").has_value());
  EXPECT_EQ(CaptionFonts::face("Foo-Bold")->file, added("Foo.ttf"));
  EXPECT_EQ(library.revision(), 2);

  // Picked from inside the folder: nothing is copied, the name still comes back.
  EXPECT_EQ(library.add({added("Foo.ttf")}), "Foo-Bold");
  EXPECT_EQ(addedFiles(), QStringList{"Foo.ttf"});
}

// Both sources are called Same.ttf, so they compete for one place in the added folder. The faces
// of the replaced file must be unregistered, or the old name would still resolve to a file that
// now holds another font.
TEST_F(FontLibraryTest, AddingASameNamedFileReplacesTheOldFaces) {
  library.add({sandbox.write("one/Same.ttf", face("Tessik First", "Regular", "TessikFirst-Regular"))});
  ASSERT_TRUE(CaptionFonts::face("TessikFirst-Regular").has_value());

  EXPECT_EQ(library.add({sandbox.write("two/Same.ttf", face("Tessik Second", "Regular", "TessikSecond-Regular"))}),
            "TessikSecond-Regular");
  EXPECT_FALSE(CaptionFonts::face("TessikFirst-Regular").has_value());
  EXPECT_TRUE(CaptionFonts::face("TessikSecond-Regular").has_value());
  EXPECT_EQ(addedFiles(), QStringList{"Same.ttf"});
  EXPECT_EQ(families(library.added()), QStringList{"Tessik Second"});
}

TEST_F(FontLibraryTest, AFontThatCannotTakeItsNameIsNotAddedAndLeavesNoCopy) {
  // A folder occupies the target name, and the folder inside it keeps it from being empty, so it
  // cannot simply be swapped for a file.
  ASSERT_TRUE(QDir().mkpath(added("Held.ttf") + "/inside"));
  EXPECT_EQ(library.add({sandbox.write("in/Held.ttf", face("Tessik Held", "Regular", "TessikHeld-Regular"))}),
            std::nullopt);
  // Folders and hidden entries are included, so both the untouched blocker and a forgotten
  // temporary copy would be noticed.
  EXPECT_EQ(QDir(FontLibrary::addedFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"Held.ttf"});
  EXPECT_TRUE(QFileInfo(added("Held.ttf") + "/inside").isDir());
  EXPECT_FALSE(CaptionFonts::face("TessikHeld-Regular").has_value());
}

// Added entries are grouped by family, not by file, so one collection can appear in several of
// them. The list sorts without regard to case: beta stands between Alpha and Gamma.
TEST_F(FontLibraryTest, CollectionOfTwoFamiliesIsListedUnderBothAndRemovedWithEither) {
  const QString ttc = sandbox.write("in/Pair.ttc", FontFixtures::collection({face("beta", "Regular", "Beta-Regular"),
                                                                            face("Gamma", "Regular", "Gamma-Regular")}));
  library.add({ttc, sandbox.write("in/Alpha.ttf", face("Alpha", "Regular", "Alpha-Regular"))});
  EXPECT_EQ(families(library.added()), (QStringList{"Alpha", "beta", "Gamma"}));
  EXPECT_EQ(library.added()[1].files, QStringList{added("Pair.ttc")});
  EXPECT_EQ(library.added()[2].files, QStringList{added("Pair.ttc")});
  const int revision = library.revision();

  // Removing Gamma deletes the shared Pair.ttc, which takes beta with it. It counts as one change
  // of revision although two families disappear.
  library.remove(library.added()[2]);
  EXPECT_EQ(families(library.added()), QStringList{"Alpha"});
  EXPECT_FALSE(QFileInfo::exists(added("Pair.ttc")));
  EXPECT_FALSE(CaptionFonts::face("Beta-Regular").has_value());
  EXPECT_TRUE(CaptionFonts::face("Alpha-Regular").has_value());
  EXPECT_EQ(library.revision(), revision + 1);
}

TEST_F(FontLibraryTest, StoreReadsTheAddedFolderWhenMade) {
  // The sandbox writes relative to its home folder, so the absolute path in the added folder is
  // converted first.
  sandbox.write(QDir(sandbox.home()).relativeFilePath(added("Kept.ttf")), face("Tessik Kept", "Regular", "TessikKept-Regular"));
  sandbox.write(QDir(sandbox.home()).relativeFilePath(added("Broken.ttf")), "broken");
  // The fixture's own library was built before these files existed, so a second one is needed to
  // see them. Broken.ttf is passed over and does not spoil the list.
  FontLibrary fresh;
  EXPECT_EQ(fresh.added(), (QList<FontLibrary::Added>{{"Tessik Kept", {added("Kept.ttf")}}}));
}
