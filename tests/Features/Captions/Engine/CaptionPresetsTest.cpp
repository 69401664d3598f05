/*
 * Pins the values of the built-in caption presets and checks how CaptionPresets keeps custom
 * presets and the last used style in a file. Store tests run in a sandboxed home folder, change
 * one store and open another on the same file to see what was really written. Adding a preset
 * writes at once, while a last style waits for a delay, another write, flush() or the store's
 * destruction. Tests of what gets written often delete the file first, so that its return proves a
 * write.
 */
#include "Features/Captions/Engine/CaptionPresets.h"

#include "Support/FileBytes.h"
#include "Support/Sandbox.h"
#include "Support/SignalCounter.h"
#include "Support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

// Maps channels of 0 to 255 onto the 0 to 1 that RGBA holds, fully opaque: 51 becomes 0.2.
RGBA rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }

TEST(CaptionPresetsTest, BuiltInPresetsAreDefaultStylePlusTheirChanges) {
  const QList<CaptionPreset>& all = CaptionPreset::builtIn();
  // Stops here on a wrong count, before the loop indexes ids. The order matters too, as the checks
  // below address presets by position.
  ASSERT_EQ(all.size(), 10);
  const QStringList ids{"clean", "bold-highlight", "pill-box", "karaoke-pop", "heavy-outline",
                        "soft-shadow", "lower-third", "mono", "one-word", "headline"};
  for (qsizetype i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].id, ids[i]);
    EXPECT_FALSE(all[i].custom);
    EXPECT_FALSE(all[i].style.hasCustomMotion()) << ids[i].toStdString();
    EXPECT_EQ(all[i].style.exit, impliedExit(all[i].style.entrance)) << ids[i].toStdString();
  }
  EXPECT_EQ(CaptionPreset::standard().name, "Bold Highlight");

  const auto expect = [](int index, auto change) {
    // Starts from a default style, so a field that a change does not name must still hold its
    // default in the preset.
    CaptionStyle s;
    change(s);
    // Runs after the change, so that motion values no change sets, such as exitDuration, are reset
    // with the chosen effects already in place.
    s.resetMotion();
    EXPECT_EQ(CaptionPreset::builtIn()[index].style, s) << index;
  };
  expect(0, [](CaptionStyle& s) {
    s.fontName = "Montserrat-SemiBold", s.fontSize = 58, s.maxWordsPerLine = 5, s.maxCharactersPerLine = 30;
    s.highlightColor = RGBA::white(), s.outlineWidth = 2.5, s.shadowStrength = 0.45;
    s.entrance = CaptionEntrance::fade, s.exit = CaptionExit::fade, s.words = WordEffect::none, s.position = 0.74;
  });
  // No exit is named here, so the default one stands; the loop above requires it to be the exit
  // that the pop entrance implies.
  expect(1, [](CaptionStyle& s) {
    s.fontSize = 72, s.textCase = TextCase::upper, s.maxWordsPerLine = 3, s.maxCharactersPerLine = 18;
    s.highlightColor = rgb(255, 106, 31), s.highlightBox = true, s.outlineWidth = 5, s.shadowStrength = 0.4;
    s.entrance = CaptionEntrance::pop, s.position = 0.7;
  });
  expect(2, [](CaptionStyle& s) {
    s.fontName = "Montserrat-Bold", s.fontSize = 54, s.maxWordsPerLine = 5, s.highlightColor = rgb(125, 211, 252);
    s.outlineWidth = 0, s.shadow = false, s.shadowStrength = 0, s.pill = true, s.pillColor = rgb(17, 17, 17);
    s.pillOpacity = 0.78, s.pillRadius = 18, s.position = 0.76;
  });
  expect(3, [](CaptionStyle& s) {
    s.fontName = "Nunito-Black", s.fontSize = 74, s.textCase = TextCase::upper, s.maxWordsPerLine = 3;
    s.maxCharactersPerLine = 16, s.highlightColor = rgb(255, 225, 77), s.outlineWidth = 6;
    s.outlineColor = rgb(26, 26, 26), s.shadowStrength = 0.35, s.words = WordEffect::pop, s.position = 0.66;
  });
  expect(4, [](CaptionStyle& s) {
    s.fontName = "Anton-Regular", s.fontSize = 88, s.textCase = TextCase::upper, s.maxWordsPerLine = 3;
    s.maxCharactersPerLine = 16, s.highlightColor = rgb(74, 222, 128), s.outlineWidth = 10, s.shadow = false;
    s.shadowStrength = 0, s.words = WordEffect::bounce, s.position = 0.68;
  });
  expect(5, [](CaptionStyle& s) {
    s.fontName = "NunitoSans-Medium", s.fontSize = 58, s.maxWordsPerLine = 6, s.maxCharactersPerLine = 32;
    s.highlightColor = RGBA::white(), s.outlineWidth = 0, s.shadowStrength = 0.9;
    s.entrance = CaptionEntrance::fade, s.exit = CaptionExit::fade, s.words = WordEffect::none, s.position = 0.78;
  });
  // Entrance and exit differ in kind: slideUp comes with a fade, which is again the implied exit.
  expect(6, [](CaptionStyle& s) {
    s.fontName = "Merriweather-Bold", s.fontSize = 50, s.textCase = TextCase::sentence, s.maxWordsPerLine = 7;
    s.maxCharactersPerLine = 38, s.textColor = rgb(245, 241, 232), s.highlightColor = rgb(245, 241, 232);
    s.outlineWidth = 0, s.shadow = false, s.shadowStrength = 0, s.pill = true, s.pillColor = rgb(20, 17, 15);
    s.pillOpacity = 0.62, s.pillRadius = 4, s.entrance = CaptionEntrance::slideUp, s.exit = CaptionExit::fade;
    s.words = WordEffect::none, s.position = 0.84;
  });
  expect(7, [](CaptionStyle& s) {
    s.fontName = "DejaVuSansMono-Bold", s.fontSize = 54, s.textCase = TextCase::upper, s.maxCharactersPerLine = 22;
    s.highlightColor = rgb(255, 214, 10), s.outlineWidth = 0, s.shadow = false, s.shadowStrength = 0;
    s.pill = true, s.pillOpacity = 1, s.pillRadius = 0, s.position = 0.76;
  });
  expect(8, [](CaptionStyle& s) {
    s.fontSize = 104, s.textCase = TextCase::upper, s.maxWordsPerLine = 1, s.maxCharactersPerLine = 14;
    s.maxLines = 1, s.highlightColor = RGBA::white(), s.outlineWidth = 6, s.entrance = CaptionEntrance::pop;
    s.position = 0.62;
  });
  expect(9, [](CaptionStyle& s) {
    s.fontName = "BebasNeue-Regular", s.fontSize = 96, s.textCase = TextCase::upper, s.maxCharactersPerLine = 22;
    s.highlightColor = rgb(255, 225, 77), s.outlineWidth = 0, s.shadowStrength = 0.85;
    s.words = WordEffect::reveal, s.position = 0.7;
  });
  // The expected styles above get their motion from resetMotion() itself and would follow it if
  // its numbers changed. These two fixed values would not.
  EXPECT_EQ(CaptionPreset::builtIn()[6].style.exitDuration, 0.15);
  EXPECT_EQ(CaptionPreset::builtIn()[9].style.wordAmount, 0.8);
}

class PresetStoreTest : public testing::Test {
protected:
  Sandbox sandbox;
  // Members are initialised in order, so the path is worked out after the sandbox exists and lies
  // inside its home. Keep this below sandbox.
  QString file = CaptionPresets::defaultFile();
};

TEST_F(PresetStoreTest, LastStyleOfADragIsWrittenOnceAfterItEnds) {
  CaptionPresets store;
  SignalCounter writes(&store, &CaptionPresets::saved);
  CaptionStyle style;
  for (int i = 0; i < 60; ++i) {  // a slider drag: one style per mouse move
    style.fontSize = 40 + i;
    store.setLastStyle(style);
  }
  // The newest style, 40 + 59, can be read at once, while nothing has been written yet.
  EXPECT_EQ(store.lastStyle().fontSize, 99);
  EXPECT_EQ(writes.count(), 0);
  EXPECT_FALSE(QFileInfo::exists(file));
  // The write is delayed, so the test waits up to four times the delay for it; the count after
  // that shows that 60 styles made one write.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return writes.count() > 0; }, CaptionPresets::lastStyleDelayMs * 4));
  EXPECT_EQ(writes.count(), 1);
  EXPECT_EQ(CaptionPresets().lastStyle().fontSize, 99);

  // A pending style goes out with the next preset write, or at flush and quit.
  style.fontSize = 31;
  store.setLastStyle(style);
  store.add(style, "Mine");
  // One write for both: the preset took the pending style along, so none is left to write later.
  EXPECT_EQ(writes.count(), 2);
  EXPECT_FALSE(store.writePending());
  style.fontSize = 32;
  store.setLastStyle(style);
  store.flush();
  EXPECT_EQ(writes.count(), 3);
  style.fontSize = 33;
  {
    // Going out of scope writes the pending style. The outer store has nothing pending at this
    // point and does not write its own 32 over it.
    CaptionPresets closing;
    closing.setLastStyle(style);
  }
  EXPECT_EQ(CaptionPresets().lastStyle().fontSize, 33);
}

TEST_F(PresetStoreTest, WithoutFileStartsWithStandardStyleAndWritesNothing) {
  EXPECT_TRUE(file.endsWith("/Tessik/caption-presets.json")) << file.toStdString();
  CaptionPresets store;
  EXPECT_TRUE(store.custom().isEmpty());
  // A missing file is no error: the store falls back to the standard preset's style and does not
  // create the file just by being opened.
  EXPECT_EQ(store.lastStyle(), CaptionPreset::standard().style);
  EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(PresetStoreTest, EveryChangeSurvivesReopening) {
  CaptionPresets store;
  CaptionStyle big;
  big.fontSize = 99;
  const CaptionPreset a = store.add(big, "Mine");
  const CaptionPreset b = store.add(CaptionStyle(), "Mine");
  // add() keeps names distinct by numbering from 2.
  EXPECT_EQ(b.name, "Mine 2");
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id, a.id.toUpper());
  // 32 hex digits and 4 hyphens, the usual text form of a UUID without braces.
  EXPECT_EQ(a.id.size(), 36);
  // Surrounding white space is trimmed, line breaks included, so "Other" is stored.
  store.rename(b.id, "  Other \n");
  CaptionStyle small;
  small.fontSize = 20;
  store.update(a.id, small);
  const CaptionPreset c = store.add(big, "Gone");
  // Three presets were added and one removed; the two left must come back in the order they were
  // added.
  store.remove(c.id);
  store.setLastStyle(big);
  store.flush();

  CaptionPresets reopened;
  ASSERT_EQ(reopened.custom().size(), 2);
  EXPECT_EQ(reopened.custom(), store.custom());
  EXPECT_EQ(reopened.custom()[0].style, small);
  EXPECT_EQ(reopened.custom()[1].name, "Other");
  EXPECT_EQ(reopened.lastStyle(), big);
  const QJsonObject root = QJsonDocument::fromJson(TestSupport::readAll(file)).object();
  // Exactly these two keys; QJsonObject lists them sorted.
  EXPECT_EQ(root.keys(), (QStringList{"custom", "lastStyle"}));
  EXPECT_FALSE(TestSupport::readAll(file).contains('\n'));
}

TEST_F(PresetStoreTest, UniqueNameCountsBuiltInNamesExactly) {
  CaptionPresets store;
  const struct {
    // Names are trimmed first, and a blank one becomes "My style". The comparison is case
    // sensitive, so "clean" is free although "Clean" is a built-in name.
    QString in, out;
  } before[] = {{"   ", "My style"}, {"Clean", "Clean 2"}, {"clean", "clean"}, {"  Pill Box  ", "Pill Box 2"}};
  for (const auto& row : before) EXPECT_EQ(store.uniqueName(row.in), row.out) << row.in.toStdString();
  store.add(CaptionStyle(), "");
  EXPECT_EQ(store.uniqueName(""), "My style 2");
  store.add(CaptionStyle(), "My style");
  // add() picks the name itself by the same rule, so callers need not ask uniqueName() first.
  EXPECT_EQ(store.custom()[1].name, "My style 2");
  EXPECT_EQ(store.uniqueName("My style"), "My style 3");
}

TEST_F(PresetStoreTest, RenameAllowsSharedNamesButNotBlank) {
  CaptionPresets store;
  const CaptionPreset a = store.add(CaptionStyle(), "A");
  store.add(CaptionStyle(), "B");
  const QByteArray saved = TestSupport::readAll(file);
  // Deleted so that a later write shows up as the file coming back.
  QFile::remove(file);
  store.rename(a.id, " \t ");
  // "clean" is the id of a built-in preset, not a custom one, so rename() and update() find
  // nothing to change.
  store.rename("clean", "Mine");
  store.update("clean", CaptionStyle());
  EXPECT_FALSE(QFileInfo::exists(file)) << "a change that changes nothing writes nothing";
  // Unlike add(), rename() does not number a name that is already taken.
  store.rename(a.id, "B");
  EXPECT_EQ(store.custom()[0].name, "B");
  EXPECT_EQ(store.custom()[1].name, "B");
  QFile::remove(file);
  // remove() writes even when the id matches no custom preset, unlike rename() and update() above.
  store.remove("clean");
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(store.custom().size(), 2);
  EXPECT_EQ(CaptionPreset::builtIn()[0].name, "Clean");
  EXPECT_FALSE(saved.isEmpty());
}

TEST_F(PresetStoreTest, MatchingPrefersBuiltInAndHasNoTolerance) {
  CaptionPresets store;
  const CaptionStyle pillBox = CaptionPreset::builtIn()[2].style;
  store.add(pillBox, "Copy");
  ASSERT_TRUE(store.matching(pillBox));
  // The custom copy has an equal style, but built-in presets are looked through first.
  EXPECT_EQ(store.matching(pillBox)->id, "pill-box");
  CaptionStyle nearly = pillBox;
  // 54 and 54.000000001 are different doubles, and even that is enough for no match.
  nearly.fontSize += 1e-9;
  EXPECT_EQ(store.matching(nearly), std::nullopt);
  const CaptionPreset mine = store.add(nearly, "Nearly");
  EXPECT_EQ(store.matching(nearly)->id, mine.id);
}

TEST_F(PresetStoreTest, LastStyleWritesEveryTimeButNotifiesOnChange) {
  CaptionPresets store;
  int styleSignals = 0;
  QObject::connect(&store, &CaptionPresets::lastStyleChanged, [&] { ++styleSignals; });
  // Setting an equal style still leads to a write, but sends no change signal.
  store.setLastStyle(store.lastStyle());
  store.flush();
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(styleSignals, 0);
  QFile::remove(file);
  store.setLastStyle(store.lastStyle());
  store.flush();
  EXPECT_TRUE(QFileInfo::exists(file));
  CaptionStyle other;
  store.setLastStyle(other);
  // The signal comes at once and does not wait for the delayed write.
  EXPECT_EQ(styleSignals, 1);

  int customSignals = 0;
  QObject::connect(&store, &CaptionPresets::customChanged, [&] { ++customSignals; });
  store.setCustom(store.custom());
  EXPECT_EQ(customSignals, 0);
  store.setCustom({CaptionPreset{"X", "x", other, true}});
  EXPECT_EQ(customSignals, 1);
}

TEST_F(PresetStoreTest, UnreadableFileIsKeptAsideAndStoreStillWorks) {
  const QByteArray goodPreset =
      R"({"id":"A","name":"Mine","style":{},"custom":true})";
  // In turn: not JSON, no lastStyle, an unknown textCase, and a preset without a name. The last
  // one holds a good preset too, yet the store must come up empty: one bad entry rejects the whole
  // file.
  const QByteArray damaged[] = {
      "{not json",
      R"({"custom":[]})",
      "{\"custom\":[{\"id\":\"A\",\"name\":\"Mine\",\"style\":{\"textCase\":\"lower\"},\"custom\":true}],"
      "\"lastStyle\":{}}",
      "{\"custom\":[" + goodPreset + ",{\"id\":\"B\",\"style\":{},\"custom\":true}],\"lastStyle\":{}}",
  };
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(bytes.constData());
    // Clears the file kept aside in the round before, which would otherwise push this round's copy
    // to a numbered name.
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    // The sandbox takes paths relative to its home, so the home folder and the slash after it are
    // cut off.
    sandbox.write(file.mid(sandbox.home().size() + 1), bytes);
    {
      CaptionPresets store;
      EXPECT_TRUE(store.custom().isEmpty());
      EXPECT_EQ(store.lastStyle(), CaptionPreset::standard().style);
      EXPECT_EQ(TestSupport::readAll(file + ".unreadable"), bytes);
      // Writes a new file under the original name, which must leave the copy kept aside untouched.
      store.add(CaptionStyle(), "New");
    }
    EXPECT_EQ(TestSupport::readAll(file + ".unreadable"), bytes);
    // Only the preset just added is there; nothing was salvaged from the damaged file.
    EXPECT_EQ(CaptionPresets().custom().size(), 1);
  }
  // A second damaged file does not replace the first one kept aside.
  sandbox.write(file.mid(sandbox.home().size() + 1), "broken again");
  CaptionPresets store;
  EXPECT_EQ(TestSupport::readAll(file + ".unreadable-2"), "broken again");

  const QByteArray good = "{\"custom\":[" + goodPreset + "],\"lastStyle\":{}}";
  sandbox.write(file.mid(sandbox.home().size() + 1), good);
  CaptionPresets readable;
  ASSERT_EQ(readable.custom().size(), 1);
  // An empty style object is valid and means the default CaptionStyle, not the standard preset's
  // style used when the file is missing.
  EXPECT_EQ(readable.lastStyle(), CaptionStyle());
}

}  // namespace
