/*
 * Checks how caption fonts are found on disk, registered and looked up by PostScript name. Most
 * tests set up a Sandbox home, write font files into it and then ask CaptionFonts for faces or raw
 * fonts. The order of steps carries meaning: files written before the first lookup test the folder
 * scan, while files written after it test explicit registration or the refresh of system fonts.
 * Fixture fonts are renamed copies of a shipped one, so a lookup can succeed only through the
 * names under test.
 */
#include "Features/Captions/Fonts/CaptionFonts.h"

#include "Core/Bundle.h"
#include "Support/FontFixtures.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

QString shippedFolder() { return Bundle::module().resourcePath() + "/Fonts/Captions"; }

// The copy keeps Anton's outlines and changes only its names, so it loads as a real font. Give
// each test its own PostScript name, unless a clash is what it is about.
QByteArray fixtureFace(const QString& family, const QString& style, const QString& postscript) {
  return FontFixtures::renamed(FontFixtures::shipped("Anton_400Regular.ttf"), family, style, postscript);
}

}

TEST(CaptionFontsTest, APipeAmongTheFontFilesIsPassedOver) {
  Sandbox sandbox;
  const QString pipe = sandbox.file("Fonts/Stalled.ttf");
  // Opening a pipe for reading blocks until something opens it for writing, and nothing here does.
  // Code that tried to read it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_TRUE(CaptionFonts::names(pipe).isEmpty());
  const QString real = sandbox.write("Fonts/Real.ttf", fixtureFace("Piped Family", "Regular", "PipedFamily-Regular"));
  CaptionFonts::registerFiles({pipe, real});
  EXPECT_TRUE(CaptionFonts::face("PipedFamily-Regular").has_value()) << "the files after it are registered";
  // Registration is not tied to an object that ends with the test, so the face is taken out by
  // hand.
  CaptionFonts::unregisterFiles({real});
}

TEST(CaptionFontsTest, PresetFontsResolveByPostScriptNameOnAnyThread) {
  const QStringList names{"Montserrat-Black", "Montserrat-BlackItalic", "Anton-Regular", "BebasNeue-Regular",
                          "Nunito-Black",     "NunitoSans-Medium",      "Merriweather-Bold", "DejaVuSansMono-Bold"};
  auto check = [&] {
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      const auto face = CaptionFonts::face(name);
      // An ASSERT inside the lambda leaves only that call of check, so one thread may stop early
      // while the others go on. It also requires the lambda to return void.
      ASSERT_TRUE(face.has_value());
      EXPECT_TRUE(face->file.startsWith(shippedFolder()));
      const QRawFont raw = CaptionFonts::rawFont(name, 37.5);
      ASSERT_TRUE(raw.isValid());
      EXPECT_EQ(CaptionFonts::postScriptName(raw), name);
      EXPECT_DOUBLE_EQ(raw.pixelSize(), 37.5);
      // Glyph 0 is what a font gives for a character it lacks, so its absence means that all the
      // letters of "Hello" are covered.
      EXPECT_FALSE(raw.glyphIndexesForString("Hello").contains(0u));
    }
  };
  // The first touch comes from several threads at once; all wait for one run.
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) threads.emplace_back(check);
  // The threads hold references to names through check, and destroying a joinable std::thread ends
  // the program, so they are joined before anything goes out of scope.
  for (auto& t : threads) t.join();
  check();
}

// These numbers are not CSS weights divided by 100: Regular (400) is 5 and Bold (700) is 9. The
// steps are uneven too, with Medium at 6 and SemiBold at 8.
TEST(CaptionFontsTest, FacesCarryWeightAndSlantOnTheFontManagerScale) {
  struct Row {
    const char* name;
    int weight;
    bool italic;
  } rows[] = {{"Montserrat-Light", 4, false},        {"Montserrat-Regular", 5, false},
              {"Montserrat-MediumItalic", 6, true},  {"Montserrat-SemiBold", 8, false},
              {"Montserrat-Bold", 9, false},         {"Montserrat-ExtraBold", 10, false},
              {"Montserrat-BlackItalic", 12, true},  {"DejaVuSansMono-Bold", 9, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto face = CaptionFonts::face(row.name);
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(face->weight, row.weight);
    EXPECT_EQ(face->italic, row.italic);
  }
}

TEST(CaptionFontsTest, UnknownNameGivesTheSubstituteFace) {
  EXPECT_FALSE(CaptionFonts::face("NoSuchFont-Black").has_value());
  // The two calls differ on a miss: face gives nothing, while rawFont still gives a usable font. A
  // caller that must know whether the font exists has to ask face or compare the PostScript name.
  const QRawFont raw = CaptionFonts::rawFont("NoSuchFont-Black", 40);
  ASSERT_TRUE(raw.isValid());
  EXPECT_NE(CaptionFonts::postScriptName(raw), "NoSuchFont-Black");
  EXPECT_FALSE(raw.glyphIndexesForString("Hi").contains(0u));
}

TEST(CaptionFontsTest, RegistrationListsShippedFontsThenTheFolderTreeInPathOrder) {
  Sandbox sandbox;
  // The same bytes go into each file, which shows that the list is built from paths and that faces
  // with equal names do not remove one another at this stage.
  const QByteArray font = fixtureFace("Tessik Order", "Regular", "TessikOrder-Regular");
  const QString root = CaptionFonts::directory();
  for (const char* relative : {"Google/Open-Sans/Open-Sans-Regular.ttf", "Added/alpha.ttf", "Added/Zeta.ttf",
                               "Mine/Title.OTF", "Added/notes.txt"})
    sandbox.write(QDir(sandbox.home()).relativeFilePath(root + "/" + relative), font);

  const QStringList list = CaptionFonts::registrationFiles();
  const QStringList shipped = CaptionFonts::files(shippedFolder());
  // Guards the next check, since an empty shipped list would match any prefix.
  ASSERT_GE(shipped.size(), 9);
  ASSERT_EQ(list.mid(0, shipped.size()), shipped);
  // Order is by character code, so "Zeta" (Z is 0x5A) comes before "alpha" (a is 0x61). The
  // extension is matched without case, which lets Title.OTF in, and notes.txt is left out.
  const QStringList expected{root + "/Added/Zeta.ttf", root + "/Added/alpha.ttf",
                             root + "/Google/Open-Sans/Open-Sans-Regular.ttf", root + "/Mine/Title.OTF"};
  EXPECT_EQ(list.mid(shipped.size()), expected);
}

TEST(CaptionFontsTest, FilesMatchFontExtensionsByNameAlone) {
  Sandbox sandbox;
  const QString dir = sandbox.file("tree");
  // One letter is no font, so these files can be listed only if their contents are not judged.
  // That is also why the directory folder.ttf appears in the result, whereas the file named just
  // "ttf", having no extension, does not.
  sandbox.write("tree/B.ttf", "x");
  sandbox.write("tree/a.ttf", "x");
  sandbox.write("tree/deep/er/c.ttc", "x");
  sandbox.write("tree/.hidden.otf", "x");
  sandbox.write("tree/readme.txt", "x");
  sandbox.write("tree/ttf", "x");
  QDir(dir).mkpath("folder.ttf");
  EXPECT_EQ(CaptionFonts::files(dir), (QStringList{dir + "/.hidden.otf", dir + "/B.ttf", dir + "/a.ttf",
                                                   dir + "/deep/er/c.ttc", dir + "/folder.ttf"}));
  EXPECT_TRUE(CaptionFonts::files(dir + "/missing").isEmpty());
}

TEST(CaptionFontsTest, FirstRunWithoutFontFolderRegistersTheShippedFonts) {
  Sandbox sandbox;
  // Makes sure the missing folder is really the case being tested; the list must then hold the
  // shipped fonts alone.
  ASSERT_FALSE(QFileInfo::exists(CaptionFonts::directory()));
  EXPECT_EQ(CaptionFonts::registrationFiles(), CaptionFonts::files(shippedFolder()));
  EXPECT_TRUE(CaptionFonts::face("Anton-Regular").has_value());
}

TEST(CaptionFontsTest, FontsBelowTheFolderAreFoundAndShippedFacesWinNameClashes) {
  Sandbox sandbox;
  const QString root = QDir(sandbox.home()).relativeFilePath(CaptionFonts::directory());
  const QString mine = sandbox.write(root + "/Mine/Heavy.ttf", fixtureFace("Tessik Mine", "Heavy", "TessikMine-Heavy"));
  // Carries the same family, style and PostScript name as the shipped Anton, so only the order of
  // registration can decide which one a lookup returns.
  const QString added = sandbox.write(root + "/Added/Clash.ttf", fixtureFace("Anton", "Regular", "Anton-Regular"));

  // No registerFiles call comes first: the lookup itself brings in what lies below the font
  // folder.
  const auto found = CaptionFonts::face("TessikMine-Heavy");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->file, mine);
  EXPECT_EQ(found->family, "Tessik Mine");
  EXPECT_EQ(CaptionFonts::postScriptName(CaptionFonts::rawFont("TessikMine-Heavy", 30)), "TessikMine-Heavy");
  ASSERT_TRUE(CaptionFonts::face("Anton-Regular").has_value());
  EXPECT_TRUE(CaptionFonts::face("Anton-Regular")->file.startsWith(shippedFolder()));
  EXPECT_NE(CaptionFonts::face("Anton-Regular")->file, added);
  // A family's faces, in the order of the whole list: the shipped Anton before the added one.
  QList<CaptionFonts::Face> anton;
  for (const CaptionFonts::Face& face : CaptionFonts::faces())
    if (face.family == "Anton") anton.append(face);
  // Losing the clash does not drop the added face. It stays in the full list and in its family's
  // list, and only the lookup by name passes it over.
  ASSERT_EQ(anton.size(), 2);
  EXPECT_EQ(anton.last().file, added);
  EXPECT_EQ(CaptionFonts::faces("Anton"), anton);
}

TEST(CaptionFontsTest, FontAddedAfterStartIsFoundOnceRegisteredAndGoneOnceUnregistered) {
  Sandbox sandbox;
  // Runs the registration before the file exists, so the later find can come only from
  // registerFiles.
  CaptionFonts::registration();
  const QString file = sandbox.write("later/Late.ttf", fixtureFace("Tessik Late", "Regular", "TessikLate-Regular"));
  EXPECT_FALSE(CaptionFonts::face("TessikLate-Regular").has_value());

  CaptionFonts::registerFiles({file});
  ASSERT_TRUE(CaptionFonts::face("TessikLate-Regular").has_value());
  EXPECT_EQ(CaptionFonts::postScriptName(CaptionFonts::rawFont("TessikLate-Regular", 24)), "TessikLate-Regular");

  // Registering the same file again (a replaced download) keeps one registration.
  CaptionFonts::registerFiles({file});
  ASSERT_EQ(CaptionFonts::faces("Tessik Late").size(), 1);
  EXPECT_EQ(CaptionFonts::faces("Tessik Late").first().postscript, "TessikLate-Regular");
  CaptionFonts::unregisterFiles({file});
  EXPECT_FALSE(CaptionFonts::face("TessikLate-Regular").has_value());
  EXPECT_TRUE(CaptionFonts::faces("Tessik Late").isEmpty());
}

TEST(CaptionFontsTest, SystemFontInstalledWhileRunningIsFoundByName) {
  Sandbox sandbox;
  // The user's font folder exists before the first lookup reads the system's fonts.
  const QString fonts = sandbox.home() + "/.local/share/fonts";
  ASSERT_TRUE(QDir().mkpath(fonts));
  // This miss also has the system's fonts read once, so finding the face later proves a refresh
  // and not a late first read.
  EXPECT_FALSE(CaptionFonts::face("TessikSystemLate-Regular").has_value());
  // fontconfig compares whole seconds, and the index checks again every two.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // After 1100 ms the write falls in a later whole second than the folder's creation: made at
  // 10.00 it is written at about 11.10, whereas a 900 ms wait could end within second 10.
  sandbox.write(QDir(sandbox.home()).relativeFilePath(fonts + "/Late.ttf"),
                fixtureFace("Tessik System Late", "Regular", "TessikSystemLate-Regular"));
  // Slightly longer than the two seconds between checks, so the next lookup is due to look again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  const auto face = CaptionFonts::face("TessikSystemLate-Regular");
  ASSERT_TRUE(face.has_value());
  EXPECT_EQ(face->file, fonts + "/Late.ttf");
  EXPECT_TRUE(face->english);
  EXPECT_EQ(CaptionFonts::postScriptName(CaptionFonts::rawFont("TessikSystemLate-Regular", 24)),
            "TessikSystemLate-Regular");
}

TEST(CaptionFontsTest, CollectionYieldsEveryFaceInFileOrder) {
  Sandbox sandbox;
  // Bold, Regular, Light is neither alphabetical nor by weight, so the expected list matches only
  // if the order inside the file is kept.
  const QByteArray ttc = FontFixtures::collection({fixtureFace("Tessik Trio", "Bold", "TessikTrio-Bold"),
                                                   fixtureFace("Tessik Trio", "Regular", "TessikTrio-Regular"),
                                                   fixtureFace("Tessik Trio", "Light", "TessikTrio-Light")});
  const QString file = sandbox.write("Trio.ttc", ttc);
  const QList<CaptionFonts::FaceName> expected{{"TessikTrio-Bold", "Tessik Trio"},
                                               {"TessikTrio-Regular", "Tessik Trio"},
                                               {"TessikTrio-Light", "Tessik Trio"}};
  EXPECT_EQ(CaptionFonts::names(file), expected);

  CaptionFonts::registerFiles({file});
  for (const auto& name : expected) {
    SCOPED_TRACE(name.postscript.toStdString());
    ASSERT_TRUE(CaptionFonts::face(name.postscript).has_value());
    // All three faces share one path, so loading by file alone would give the same face each time;
    // the name read back shows that the right one was picked.
    EXPECT_EQ(CaptionFonts::postScriptName(CaptionFonts::rawFont(name.postscript, 20)), name.postscript);
  }
}

TEST(CaptionFontsTest, DamagedFilesAreSkippedAndTheOthersStillRegister) {
  Sandbox sandbox;
  CaptionFonts::registration();
  const QByteArray good = fixtureFace("Tessik Good", "Regular", "TessikGood-Regular");
  const QByteArray truncated = fixtureFace("Tessik Cut", "Regular", "TessikCut-Regular");
  // Each row breaks differently: plain text, no bytes, the first 40 bytes of a font, half a font,
  // and a collection header in front of a whole font. The header literal contains zero bytes, so
  // its length of 12 is passed explicitly; otherwise QByteArray would stop at the first zero.
  struct Row {
    const char* file;
    QByteArray bytes;
  } rows[] = {{"text.ttf", "This is not a font, only text renamed.\n"},
              {"empty.ttf", QByteArray()},
              {"header.ttf", truncated.left(40)},
              {"half.ttf", truncated.left(truncated.size() / 2)},
              {"badcollection.ttc", QByteArray("ttcf\0\1\0\0\0\0\0\3", 12) + good}};
  QStringList list;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    list.append(sandbox.write(row.file, row.bytes));
    EXPECT_TRUE(CaptionFonts::names(list.last()).isEmpty());
    EXPECT_FALSE(CaptionFonts::isFont(row.bytes));
  }
  list.append(sandbox.write("good.ttf", good));
  // Counted after registration() has run, so the shipped fonts are already in. Six files are then
  // registered and the total may rise by one, for good.ttf.
  const qsizetype before = CaptionFonts::faces().size();

  CaptionFonts::registerFiles(list);
  EXPECT_EQ(CaptionFonts::faces().size(), before + 1);
  EXPECT_TRUE(CaptionFonts::face("TessikGood-Regular").has_value());
  EXPECT_FALSE(CaptionFonts::face("TessikCut-Regular").has_value());
  EXPECT_TRUE(CaptionFonts::isFont(good));
}

TEST(CaptionFontsTest, FolderNameJoinsWordPiecesWithDashes) {
  // Runs of spaces and punctuation count as one break and vanish at the ends, so " Baloo  Bhai 2 "
  // gives "Baloo-Bhai-2". The Devanagari row matters because its vowel signs are combining marks,
  // not letters: splitting at every non-letter would cut the word apart.
  const std::pair<QString, QString> rows[] = {
      {"Roboto", "Roboto"},
      {"Roboto Slab", "Roboto-Slab"},
      {"Noto Sans JP", "Noto-Sans-JP"},
      {"Open Sans", "Open-Sans"},
      {"M PLUS 1p", "M-PLUS-1p"},
      {" Baloo  Bhai 2 ", "Baloo-Bhai-2"},
      {"Zen Kaku Gothic New", "Zen-Kaku-Gothic-New"},
      {"Noto Sans Devanagari (हिन्दी)", "Noto-Sans-Devanagari-हिन्दी"},
      {"Sawarabi_Mincho/明朝", "Sawarabi-Mincho-明朝"},
      {" .,- ", ""},
  };
  for (const auto& [family, folder] : rows) {
    SCOPED_TRACE(family.toStdString());
    EXPECT_EQ(CaptionFonts::folderName(family), folder);
  }
}
