/*
 * Follows Google Fonts data from the service to disk: parsing the catalog and its cache, building
 * stylesheet addresses, reading font addresses from CSS, installing families and fetching
 * previews. A local server plays the service and a Sandbox supplies the folders, so the tests can
 * count requests and inspect the files left behind. An install reads the stylesheet, downloads
 * into a staging folder and then replaces the family's folder, leaving registration to the caller.
 * Previews take a similar route with a subset of letters, and are kept both on disk and in a
 * memory cache that lasts for the process.
 */
#include "Features/Captions/Fonts/GoogleFonts.h"

#include "Core/Background.h"
#include "Core/HTTP.h"
#include "Core/Places.h"
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Support/FileBytes.h"
#include "Support/FontFixtures.h"
#include "Support/GoogleFontsServer.h"
#include "Support/Sandbox.h"
#include "Support/Thrown.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <functional>

using TestSupport::thrownCase;

namespace {

QStringList names(const QList<GoogleFamily>& families) {
  QStringList out;
  for (const GoogleFamily& f : families) out.append(f.name);
  return out;
}

// The style name is Regular in every fixture, so tests tell the files apart by their PostScript
// names.
QByteArray font(const QString& family, const QString& postscript) {
  return FontFixtures::renamed(FontFixtures::shipped("BebasNeue_400Regular.ttf"), family, "Regular", postscript);
}

// Writes the cache file and backdates it, since the catalog judges age by the modification time. A
// negative age puts the file in the future.
void writeCache(const QByteArray& bytes, qint64 ageSeconds) {
  const QString file = GoogleFonts::catalogCacheFile();
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(bytes);
  // Buffered bytes must reach the disk before the time is set; a later write would move the
  // modification time back to now.
  out.flush();
  out.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
}

// Installs collect their downloads in this folder, and an empty list shows that a finished or
// failed install cleaned up after itself.
QStringList stagingLeftovers() {
  return QDir(Places::applicationSupport() + "/FontStaging").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Each entry probes one rule: missing or non-numeric popularity, italic-only weights, a brand
// font, equal ranks, odd weight keys, no family name and no fonts. Four of the ten are dropped:
// Italic Only, Brand, the nameless one and No Fonts.
const QByteArray kMetadata = R"({"familyMetadataList":[
  {"family":"Unranked One","category":"Serif","fonts":{"400":{}}},
  {"family":"Popular","category":"Sans Serif","popularity":1,"fonts":{"700":{},"400":{},"400i":{}}},
  {"family":"Italic Only","popularity":2,"fonts":{"400i":{},"700i":{}}},
  {"family":"Thin And Black","popularity":3,"fonts":{"100":{},"400i":{},"900":{}},"isBrandFont":false},
  {"family":"Brand","popularity":0,"fonts":{"400":{}},"isBrandFont":true},
  {"family":"Five A","popularity":5,"fonts":{"400":{}}},
  {"family":"Unranked Two","popularity":"high","fonts":{"400":{}}},
  {"family":"Five B","popularity":5,"fonts":{"+500":{},"wide":{}}},
  {"category":"Display","fonts":{"400":{}}},
  {"family":"No Fonts","popularity":4}
]})";

}

TEST(GoogleFontsTest, ParseKeepsUprightWeightsAndSortsByPopularityStably) {
  // The service puts this guard line in front of its JSON; the same body without it must parse to
  // the same list.
  for (const QByteArray& prefix : {QByteArray(")]}'\n"), QByteArray()}) {
    SCOPED_TRACE(prefix.toStdString());
    const QList<GoogleFamily> families = GoogleFonts::parse(prefix + kMetadata);
    // Five A and Five B share rank 5 and keep their order from the input, as do the two unranked
    // families at the end. Brand would come first with its rank of 0 if it were not left out.
    EXPECT_EQ(names(families),
              (QStringList{"Popular", "Thin And Black", "Five A", "Five B", "Unranked One", "Unranked Two"}));
    ASSERT_EQ(families.size(), 6);
    // The keys arrive as 700, 400 and 400i; the italic one is dropped and the rest are sorted
    // upwards.
    EXPECT_EQ(families[0], (GoogleFamily{"Popular", "Sans Serif", 1, {400, 700}}));
    EXPECT_EQ(families[1].weights, (QList<qint64>{100, 900}));
    EXPECT_EQ(families[1].category, "");
    // "+500" reads as the number 500, while "wide" is no number and is skipped without losing the
    // family.
    EXPECT_EQ(families[3].weights, (QList<qint64>{500}));
    // Families without a usable rank get 99999, which sorts them behind the ranked ones. The text
    // "high" is treated like a missing value.
    EXPECT_EQ(families[4].popularity, 99999);
    EXPECT_EQ(families[5].popularity, 99999);
  }
}

// notJSON means the body could not be read at all; cannotParseResponse means valid JSON of the
// wrong shape. In the second row the guard is not followed by a line break, so it is not stripped
// and the body fails as JSON. In the last row one entry that is not an object rejects the whole
// list.
TEST(GoogleFontsTest, ParseRejectsBodiesWithoutAFamilyList) {
  const std::pair<QByteArray, GoogleFontsError> rows[] = {
      {"<html>Service unavailable</html>", GoogleFontsError::notJSON},
      {")]}'{\"familyMetadataList\":[]}", GoogleFontsError::notJSON},
      {"[]", GoogleFontsError::cannotParseResponse},
      {"{\"families\":[]}", GoogleFontsError::cannotParseResponse},
      {"{\"familyMetadataList\":{}}", GoogleFontsError::cannotParseResponse},
      {"{\"familyMetadataList\":[{\"family\":\"A\",\"fonts\":{\"400\":{}}},7]}", GoogleFontsError::cannotParseResponse},
  };
  for (const auto& [body, kind] : rows) {
    SCOPED_TRACE(body.toStdString());
    EXPECT_EQ(thrownCase<GoogleFontsFailure>([&] { GoogleFonts::parse(body); }), kind);
  }
  // An empty list is a valid answer, unlike a missing one.
  EXPECT_TRUE(GoogleFonts::parse("{\"familyMetadataList\":[]}").isEmpty());
}

// Distance is measured from 700. For 600 and 800 it is 100 both ways, so the lighter 600 wins; for
// 300 and 1000 it is 400 against 300, so 1000 wins. Without weights the answer is 400.
TEST(GoogleFontsTest, PreviewWeightIsNearestBoldLighterOnTie) {
  const std::pair<QList<qint64>, qint64> rows[] = {
      {{400, 700}, 700}, {{100, 900}, 900}, {{600, 800}, 600}, {{400}, 400}, {{}, 400}, {{300, 1000}, 1000}};
  for (const auto& [weights, expected] : rows) {
    SCOPED_TRACE(expected);
    EXPECT_EQ((GoogleFamily{"F", "", 1, weights}.previewWeight()), expected);
  }
}

// A record is accepted whole or not at all. For each key it is tried once missing and once with a
// value of the wrong type, and neither case may be filled with a default.
TEST(GoogleFontsTest, CacheRecordsNeedAllFourKeys) {
  const GoogleFamily family{"Bebas Neue", "Display", 12, {400}};
  EXPECT_EQ(googleFamilyFromJson(toJson(family)), family);
  for (const char* key : {"name", "category", "popularity", "weights"}) {
    SCOPED_TRACE(key);
    QJsonObject object = toJson(family);
    object.remove(key);
    EXPECT_FALSE(googleFamilyFromJson(object).has_value());
    const bool text = key == QStringLiteral("name") || key == QStringLiteral("category");
    // Puts a number where text belongs, and text where a number or a list belongs.
    object.insert(key, text ? QJsonValue(3) : QJsonValue("x"));
    EXPECT_FALSE(googleFamilyFromJson(object).has_value());
  }
}

// Rows on both sides of the limit, 6 and 8 days, pin it down. An old copy is used just when the
// service fails, and an error reaches the caller when there is no usable copy either.
TEST(GoogleFontsTest, CatalogIsCachedForSevenDaysAndStaleCopiesCoverFailures) {
  const QByteArray oldCache = R"([{"name":"Old Family","category":"Serif","popularity":3,"weights":[400]}])";
  const QByteArray brokenCache = R"([{"name":"Old Family","category":"Serif","popularity":3}])";
  const QByteArray fresh = R"({"family":"New Family","category":"Sans Serif","popularity":1,"fonts":{"400":{}}})";
  const qint64 day = 86400;
  struct Row {
    const char* why;
    std::optional<QByteArray> cache;
    qint64 age;
    // Doubles as the expected request count: any other value means exactly one request.
    int status;  // 0: the service is not asked
    QStringList expected;
    std::optional<GoogleFontsError> error;
  } rows[] = {
      {"fresh cache, no request", oldCache, 6 * day, 0, {"Old Family"}, {}},
      {"cache dated in the future is fresh", oldCache, -3 * day, 0, {"Old Family"}, {}},
      {"stale cache is refetched", oldCache, 8 * day, 200, {"New Family"}, {}},
      {"stale cache covers a failing service", oldCache, 8 * day, 500, {"Old Family"}, {}},
      {"no cache", std::nullopt, 0, 200, {"New Family"}, {}},
      {"no cache, failing service", std::nullopt, 0, 503, {}, GoogleFontsError::badServerResponse},
      {"empty cache counts as none", QByteArray("[]"), day, 500, {}, GoogleFontsError::badServerResponse},
      {"a record without weights spoils the cache", brokenCache, day, 200, {"New Family"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Sandbox sandbox;
    GoogleFontsServer server;
    // When no request is expected the server would still answer properly, so an unwanted fetch
    // shows up in the result and the count, not as an error.
    server.serveCatalog({fresh}, row.status ? row.status : 200);
    if (row.cache) writeCache(*row.cache, row.age);
    // Remembered so that the rows without a new download can prove the cache file was not
    // rewritten.
    const QDateTime before = QFileInfo(GoogleFonts::catalogCacheFile()).lastModified();

    QList<GoogleFamily> result;
    // An empty error means that nothing may be thrown, and the result is then compared; after a
    // throw the result stays empty, as those rows expect.
    EXPECT_EQ(thrownCase<GoogleFontsFailure>([&] { result = GoogleFonts::catalog(); }), row.error);
    EXPECT_EQ(names(result), row.expected);
    EXPECT_EQ(server.requestsTo("/metadata/fonts"), row.status ? 1 : 0);
    if (row.status == 200) {
      // The download was cached: the next call is served from the file.
      EXPECT_EQ(names(GoogleFonts::catalog()), row.expected);
      EXPECT_EQ(server.requestsTo("/metadata/fonts"), 1);
    } else if (row.cache) {
      // A failed fetch must not refresh the time either, or the stale copy would pass as fresh on
      // the next call.
      EXPECT_EQ(QFileInfo(GoogleFonts::catalogCacheFile()).lastModified(), before);
    }
  }
}

// With nobody listening, the HTTP layer's own exception comes through and is not turned into a
// GoogleFontsFailure.
TEST(GoogleFontsTest, CatalogWithoutServerThrowsTheTransportError) {
  Sandbox sandbox;
  QUrl dead;
  {
    // The server exists just long enough to give out an address; leaving the block closes it, so a
    // connection there is refused.
    LoopbackHttpServer gone;
    dead = QUrl(gone.url());
  }
  QSettings().setValue(GoogleFonts::kSiteSetting, dead.toString());
  EXPECT_THROW(GoogleFonts::catalog(), HTTPFailure);
  // The setting is global to the process, so it is removed before other tests read it.
  QSettings().remove(GoogleFonts::kSiteSetting);
}

// Spaces become plus signs, so a real plus has to be written as %2B and an ampersand as %26, or it
// would end the family value. Other scripts are sent as UTF-8 bytes: the two Japanese characters
// give six escapes. Colon, at sign and semicolon stay as they are.
TEST(GoogleFontsTest, StylesheetAddressEncodesNameWeightsAndText) {
  Sandbox sandbox;
  GoogleFontsServer server;
  struct Row {
    QString family;
    QList<qint64> weights;
    std::optional<QString> text;
    QString query;
  } rows[] = {
      {"Bebas Neue", {400, 700}, std::nullopt, "family=Bebas+Neue:wght@400;700"},
      {"Bebas Neue", {400}, QString("Bebas Neue"), "family=Bebas+Neue:wght@400&text=Bebas+Neue"},
      {"Roboto", {900, 100}, std::nullopt, "family=Roboto:wght@900;100"},
      {"Roboto", {}, std::nullopt, "family=Roboto:wght@"},
      {"Zen-Kaku & Co", {400}, QString("a+b"), "family=Zen-Kaku+%26+Co:wght@400&text=a%2Bb"},
      {"Noto Sans JP", {400}, QString("日本"), "family=Noto+Sans+JP:wght@400&text=%E6%97%A5%E6%9C%AC"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.query.toStdString());
    const QUrl url = GoogleFonts::stylesheet(row.family, row.weights, row.text);
    EXPECT_EQ(url.path(), "/css2");
    // The fully encoded form is compared, because the default one may show some escapes as plain
    // characters and hide a difference.
    EXPECT_EQ(url.query(QUrl::FullyEncoded), row.query);
    EXPECT_EQ(url.toString(QUrl::RemoveQuery), server.http.url("/css2"));
  }
}

// The CSS is searched as text, block by block. A block needs both a weight and a url to yield a
// file, and it counts as italic just when the style is written with a space after the colon. The
// space after font-weight's colon is optional.
TEST(GoogleFontsTest, FontFilesReadUprightBlocksInOrder) {
  struct Row {
    const char* why;
    QString css;
    QList<GoogleFonts::FontFile> expected;
  } rows[] = {
      {"text before the first block counts", "font-weight: 300; src: url(https://h/a.ttf);",
       {{300, QUrl("https://h/a.ttf")}}},
      {"italic block skipped", "@font-face { font-style: italic; font-weight: 400; src: url(https://h/i.ttf); }", {}},
      {"italic without the space is not recognised",
       "@font-face { font-style:italic; font-weight: 400; src: url(https://h/i.ttf); }",
       {{400, QUrl("https://h/i.ttf")}}},
      {"format clause and parentheses dropped",
       "@font-face {\n  font-weight: 700;\n  src: url(https://fonts.gstatic.com/s/x/v1/b.ttf) format('truetype');\n}",
       {{700, QUrl("https://fonts.gstatic.com/s/x/v1/b.ttf")}}},
      {"twenty-digit weight reads as 400", "@font-face { font-weight: 12345678901234567890; src: url(https://h/c.ttf); }",
       {{400, QUrl("https://h/c.ttf")}}},
      {"no weight, no url", "@font-face { src: url(https://h/d.ttf); }@font-face { font-weight: 400; src: local(x); }",
       {}},
      {"order kept, duplicates kept",
       "@font-face { font-weight: 900; src: url(https://h/9.ttf); }@font-face { font-weight:100; src: url(https://h/1.ttf); }"
       "@font-face { font-weight: 900; src: url(https://h/9b.ttf); }",
       {{900, QUrl("https://h/9.ttf")}, {100, QUrl("https://h/1.ttf")}, {900, QUrl("https://h/9b.ttf")}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(GoogleFonts::fontFiles(row.css), row.expected);
  }
}

// Shared ground for installs and previews: a sandbox and server per test, a family with two
// weights, and a record of the progress values.
class GoogleInstallTest : public testing::Test {
protected:
  Sandbox sandbox;
  GoogleFontsServer server;
  const GoogleFamily bebas{"Bebas Neue", "Display", 10, {400, 700}};
  QList<double> progress;

  GoogleInstallTest() { CaptionFonts::registration(); }

  // Runs the install on the calling thread and passes its exceptions on. The default stop source
  // is one that nobody triggers, so the install runs to its end.
  QStringList install(const GoogleFamily& family, std::stop_source stop = {}) {
    return GoogleFonts::install(family, [this](double f) { progress.append(f); }, stop.get_token());
  }
  // The space in the family name turns into a hyphen, in the folder as well as in the file names.
  QString installed(const QString& name) const { return CaptionFonts::directory() + "/Google/Bebas-Neue/" + name; }
};

// The returned paths follow the order of the stylesheet, and the files are named by family and
// weight, not by the address they came from.
TEST_F(GoogleInstallTest, InstallPutsEveryWeightInTheFamilyFolder) {
  server.serveStylesheet("Bebas Neue", {{400, "/s/a.ttf"}, {700, "/s/b.ttf"}});
  server.serveFont("/s/a.ttf", font("Tessik Bebas", "TessikBebas-Regular"));
  server.serveFont("/s/b.ttf", font("Tessik Bebas", "TessikBebas-Bold"));

  const QStringList files = install(bebas);
  EXPECT_EQ(files, (QStringList{installed("Bebas-Neue-400.ttf"), installed("Bebas-Neue-700.ttf")}));
  // Progress is the share of files finished: one of two gives 0.5, two of two gives 1.0.
  EXPECT_EQ(progress, (QList<double>{0.5, 1.0}));
  EXPECT_EQ(CaptionFonts::names(files[1]).value(0).postscript, "TessikBebas-Bold");
  const auto css = server.http.requests().first();
  EXPECT_EQ(css.target, "/css2?family=Bebas+Neue:wght@400;700");
  EXPECT_EQ(css.header("User-Agent"), "Tessik");
  // One request for the stylesheet and one for each of the two fonts.
  EXPECT_EQ(server.http.requests().size(), 3);
  EXPECT_TRUE(stagingLeftovers().isEmpty());
  // Not registered by the install itself.
  EXPECT_FALSE(CaptionFonts::face("TessikBebas-Bold").has_value());
}

// The second install offers two files for weight 400. Both map to the same file name, so the later
// one replaces the earlier.
TEST_F(GoogleInstallTest, ReinstallReplacesTheWholeFolderAndLaterDuplicatesWin) {
  server.serveStylesheet("Bebas Neue", {{400, "/s/a.ttf"}, {700, "/s/b.ttf"}});
  server.serveFont("/s/a.ttf", font("Tessik Bebas", "TessikBebas-Regular"));
  server.serveFont("/s/b.ttf", font("Tessik Bebas", "TessikBebas-Bold"));
  install(bebas);

  progress.clear();
  server.serveStylesheet("Bebas Neue", {{400, "/s/a.ttf"}, {400, "/s/b.ttf"}});
  EXPECT_EQ(install(bebas), QStringList{installed("Bebas-Neue-400.ttf")});
  // Progress counts downloads, not resulting files, so it still moves in halves although one file
  // remains.
  EXPECT_EQ(progress, (QList<double>{0.5, 1.0}));
  // Files of the previous install are not merged in; the 700 weight is gone because the new
  // stylesheet did not offer it.
  EXPECT_FALSE(QFileInfo::exists(installed("Bebas-Neue-700.ttf")));
  EXPECT_EQ(CaptionFonts::names(installed("Bebas-Neue-400.ttf")).value(0).postscript, "TessikBebas-Bold");
}

// First makes a good install, then breaks the next one at a different point in each row. The old
// file, its registration and an empty staging folder must hold after all of them.
TEST_F(GoogleInstallTest, FailedInstallKeepsTheInstalledCopyAndLeavesNoStaging) {
  const QByteArray good = font("Tessik Bebas", "TessikBebas-Regular");
  server.serveStylesheet("Bebas Neue", {{400, "/s/a.ttf"}});
  server.serveFont("/s/a.ttf", good);
  install(bebas);
  // Install does not register by itself, so this is done here to let the loop check that a failed
  // attempt leaves the registered face alone.
  CaptionFonts::registerFiles({installed("Bebas-Neue-400.ttf")});

  // Points at a new path on the local server, so a failing reply there cannot be confused with the
  // first, good download.
  const QByteArray sheet = GoogleFontsServer::stylesheetFor("Bebas Neue", {{400, "/s/new.ttf"}}, server.http.url());
  struct Row {
    const char* why;
    HttpReply css;
    HttpReply file;
    bool cancel;
    std::optional<GoogleFontsError> error;
  } rows[] = {
      {"an HTML page in place of the font", {200, sheet}, {200, "<!doctype html><title>Error</title>"}, false,
       GoogleFontsError::badServerResponse},
      {"font answers 404", {200, sheet}, {404, "gone"}, false, GoogleFontsError::badServerResponse},
      {"stylesheet answers 500", {500, "oops"}, {200, good}, false, GoogleFontsError::badServerResponse},
      {"stylesheet without font files", {200, "/* nothing */"}, {200, good}, false,
       GoogleFontsError::cannotParseResponse},
      {"font address over plain HTTP elsewhere",
       {200, "@font-face { font-weight: 400; src: url(http://fonts.example.invalid/a.ttf); }"}, {200, good}, false,
       GoogleFontsError::badServerResponse},
      {"font address over HTTPS on another host",
       {200, "@font-face { font-weight: 400; src: url(https://fonts.example.invalid/a.ttf); }"}, {200, good}, false,
       GoogleFontsError::badServerResponse},
      {"font file over 32 MB, its length not announced", {200, sheet},
       {.body = QByteArray((32 << 20) + 1, 'x'), .sendLength = false}, false, GoogleFontsError::tooLarge},
      {"font file over 32 MB, its length announced", {200, sheet}, {.body = QByteArray((32 << 20) + 1, 'x')}, false,
       GoogleFontsError::tooLarge},
      {"cancelled before the font", {200, sheet}, {200, good}, true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    server.http.route("/css2", row.css);
    server.http.route("/s/new.ttf", row.file);
    std::stop_source stop;
    // The stop is requested before install begins, so no timing is involved in this row.
    if (row.cancel) stop.request_stop();
    // Cancelling has its own exception type, separate from the service errors, so this row's error
    // field is not used.
    if (row.cancel) EXPECT_THROW(install(bebas, stop), Cancelled);
    else EXPECT_EQ(thrownCase<GoogleFontsFailure>([&] { install(bebas, stop); }), row.error);
    // Compared byte for byte, so a partly overwritten file would be caught as well as a missing
    // one.
    EXPECT_EQ(TestSupport::readAll(installed("Bebas-Neue-400.ttf")), good);
    EXPECT_TRUE(stagingLeftovers().isEmpty());
    EXPECT_TRUE(CaptionFonts::face("TessikBebas-Regular").has_value());
  }
}

// A name of nothing but punctuation leaves no folder name. Used anyway, it would point at the
// shared Google folder, and replacing that would delete the other families; the Roboto file stands
// for them.
TEST_F(GoogleInstallTest, FamilyWithoutFolderNameIsRefused) {
  const QString google = CaptionFonts::directory() + "/Google";
  sandbox.write(QDir(sandbox.home()).relativeFilePath(google + "/Roboto/Roboto-400.ttf"), font("R", "R-Regular"));
  // The server is ready to answer, so the refusal comes from the name and not from a failed
  // download.
  server.serveStylesheet("!!!", {{400, "/s/a.ttf"}});
  server.serveFont("/s/a.ttf", font("Tessik Bang", "TessikBang-Regular"));
  EXPECT_EQ(thrownCase<GoogleFontsFailure>([&] { install({"!!!", "", 1, {400}}); }), GoogleFontsError::unusableName);
  EXPECT_TRUE(QFileInfo::exists(google + "/Roboto/Roboto-400.ttf"));
  EXPECT_TRUE(stagingLeftovers().isEmpty());
}

// Adds a blocking form of the preview call, which otherwise hands its result to a callback.
class GooglePreviewTest : public GoogleInstallTest {
protected:
  std::optional<QRawFont> preview(const GoogleFamily& family) {
    // The receiver has to outlive the wait: a preview whose receiver is destroyed stops and does
    // not call back.
    QObject receiver;
    bool done = false;
    std::optional<QRawFont> result;
    GoogleFonts::preview(family, &receiver, [&](std::optional<QRawFont> font) {
      result = std::move(font);
      done = true;
    });
    // An empty result is a valid answer, so a separate flag marks the arrival.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return done; }));
    return result;
  }
};

// Follows one preview through download, storage and reuse. The request asks for one weight, the
// one nearest bold, and for just the letters of the family's name.
TEST_F(GooglePreviewTest, PreviewDownloadsANameSubsetOnceAndKeepsIt) {
  server.serveStylesheet("Bebas Neue", {{700, "/s/subset.ttf"}});
  server.serveFont("/s/subset.ttf", font("Tessik Subset", "TessikSubset-Bold"));

  const auto first = preview(bebas);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(CaptionFonts::postScriptName(*first), "TessikSubset-Bold");
  EXPECT_DOUBLE_EQ(first->pixelSize(), 17);
  EXPECT_EQ(server.http.requests().first().target, "/css2?family=Bebas+Neue:wght@700&text=Bebas+Neue");
  EXPECT_EQ(GoogleFonts::previewFile(bebas), Places::caches() + "/FontPreviews/Bebas-Neue-700.ttf");
  EXPECT_TRUE(CaptionFonts::isFont(TestSupport::readAll(GoogleFonts::previewFile(bebas))));

  EXPECT_TRUE(preview(bebas).has_value());
  // The stylesheet and the font make two requests; the second preview added none.
  EXPECT_EQ(server.http.requests().size(), 2);
  // Previews are never registered as fonts of the process.
  EXPECT_FALSE(CaptionFonts::face("TessikSubset-Bold").has_value());
}

// Puts a real font where the preview file belongs, as if an earlier run had stored it. Since
// nothing is fetched, the file on disk must have been used.
TEST_F(GooglePreviewTest, PreviewFileFromAnEarlierRunMakesNoRequest) {
  const GoogleFamily anton{"Anton", "Sans Serif", 4, {400}};
  // The shipped font keeps its own name, which is how the result is recognised as coming from this
  // file.
  sandbox.write(QDir(sandbox.home()).relativeFilePath(GoogleFonts::previewFile(anton)),
                FontFixtures::shipped("Anton_400Regular.ttf"));
  const auto font = preview(anton);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(CaptionFonts::postScriptName(*font), "Anton-Regular");
  EXPECT_TRUE(server.http.requests().isEmpty());
}

// Text in place of the font must not block the preview for good: the file's content is checked,
// and a bad one is downloaded anew and overwritten.
TEST_F(GooglePreviewTest, DamagedPreviewFileIsFetchedAgain) {
  const GoogleFamily damaged{"Tessik Damaged", "Display", 9, {700}};
  server.serveStylesheet(damaged.name, {{700, "/s/damaged.ttf"}});
  server.serveFont("/s/damaged.ttf", font("Tessik Damaged", "TessikDamaged-Bold"));
  sandbox.write(QDir(sandbox.home()).relativeFilePath(GoogleFonts::previewFile(damaged)), "truncated");
  const auto fetched = preview(damaged);
  ASSERT_TRUE(fetched.has_value());
  EXPECT_EQ(CaptionFonts::postScriptName(*fetched), "TessikDamaged-Bold");
  EXPECT_TRUE(CaptionFonts::isFont(TestSupport::readAll(GoogleFonts::previewFile(damaged))));
}

// Covers two failures, a page delivered with status 200 instead of a font and a stylesheet that is
// missing. Both end in an empty result, not an exception.
TEST_F(GooglePreviewTest, PreviewThatIsNoFontGivesNoneAndStoresNothing) {
  // A family of its own: previews stay in memory for the process.
  const GoogleFamily refused{"Tessik Refused", "Display", 9, {700}};
  server.serveStylesheet(refused.name, {{700, "/s/subset.ttf"}});
  server.http.route("/s/subset.ttf", {200, "<html>quota exceeded</html>"});
  EXPECT_FALSE(preview(refused).has_value());
  // Had the page been stored, later runs would find a useless file in the preview's place.
  EXPECT_FALSE(QFileInfo::exists(GoogleFonts::previewFile(refused)));
  server.http.route("/css2", {404, "no"});
  EXPECT_FALSE(preview({"Other", "", 1, {400}}).has_value());
}

// A browser closed (or the program quitting) while a preview downloads: the
// download ends at once rather than holding a worker until the server gives up.
TEST_F(GooglePreviewTest, PreviewDownloadStopsWhenItsReceiverGoes) {
  const GoogleFamily stalled{"Tessik Stalled", "Display", 9, {700}};
  server.serveStylesheet(stalled.name, {{700, "/s/stalled.ttf"}});
  server.http.route("/s/stalled.ttf", {.body = font("Tessik Stalled", "TessikStalled-Bold"), .stallAfter = 0});
  auto receiver = std::make_unique<QObject>();
  bool called = false;
  GoogleFonts::preview(stalled, receiver.get(), [&](std::optional<QRawFont>) { called = true; });
  // Waits until the font itself has been asked for, so the receiver goes away in the middle of the
  // download and not before it began.
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QList<HttpRequestRecord> requests = server.http.requests();
    return std::any_of(requests.begin(), requests.end(),
                       [](const HttpRequestRecord& r) { return r.target == "/s/stalled.ttf"; });
  }));
  receiver.reset();
  // No active thread in the pool means that the worker has returned, although the server has not
  // finished its reply.
  EXPECT_TRUE(TestSupport::waitUntil([] { return Background::pool().activeThreadCount() == 0; }));
  EXPECT_FALSE(called);
  EXPECT_FALSE(QFileInfo::exists(GoogleFonts::previewFile(stalled)));
}

// The cache is not trimmed one by one. It grows to 601 fonts, and the next one empties it and is
// stored alone.
TEST_F(GooglePreviewTest, MemoryCacheEmptiesPastSixHundredFonts) {
  const QString source = sandbox.write("preview.ttf", FontFixtures::shipped("Anton_400Regular.ttf"));
  // Tests run earlier in the same process may have left previews in memory, so counting starts
  // from the present size.
  const int start = GoogleFonts::previewCacheSize();
  for (int i = start; i < 602; ++i) {
    const GoogleFamily family{QString("Family %1").arg(i), "", 1, {400}};
    const QString file = GoogleFonts::previewFile(family);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A link per family spares hundreds of font copies, and finding a file in place keeps the
    // server out of it.
    ASSERT_TRUE(QFile::link(source, file));
    ASSERT_TRUE(preview(family).has_value());
    // With i at 600 the size becomes 601; with i at 601 the cache is emptied first and the size is
    // 1.
    ASSERT_EQ(GoogleFonts::previewCacheSize(), i < 601 ? i + 1 : 1) << i;
  }
  // Just the font that caused the emptying is left; the one stored right before it is gone.
  EXPECT_TRUE(GoogleFonts::cachedPreview("Family 601").has_value());
  EXPECT_FALSE(GoogleFonts::cachedPreview("Family 600").has_value());
  EXPECT_TRUE(server.http.requests().isEmpty());
}
