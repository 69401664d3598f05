/*
 * Checks how many columns caption text takes and how a cue derives its text, spacing flag, id and
 * place from its words. The tests build words with a small helper, then compare results row by
 * row, tracing the text of a failing row.
 */
#include "Features/Captions/Engine/CaptionCue.h"
#include "Features/Captions/Engine/CaptionText.h"

#include <gtest/gtest.h>

namespace {

CaptionWord word(const QString& text, bool glued = false) {
  CaptionWord w;
  w.text = text;
  // Set only on request, because an unset flag and an explicit false are different states of a
  // word.
  if (glued) w.glued = true;
  return w;
}

TEST(CaptionTextTest, WidthCountsCharactersAndWideColumns) {
  const struct {
    QString text;
    // Columns, not code units: three kanji take two each and give 6, while e with a combining
    // accent is one character and gives 1.
    int width;
  } rows[] = {
      {QString(), 0},
      {QStringLiteral("Hello,"), 6},
      {QStringLiteral("日本語"), 6},
      {QStringLiteral("e\u0301"), 1},
      {QStringLiteral("\u3001"), 2},
      {QStringLiteral("\u303F"), 1},
      {QStringLiteral("\uFF21"), 2},
      {QStringLiteral("\uFF71"), 1},
      {QStringLiteral("👍"), 1},
      {QStringLiteral("👍🏽"), 1},
      {QString::fromUcs4(U"\U00020000"), 2},
      {QStringLiteral("\u115F"), 2},
      {QStringLiteral("\u1160"), 1},
      {QStringLiteral("\u1100\u1161"), 2},
      {QStringLiteral("café!"), 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(CaptionText::width(row.text), row.width);
  }
}

// Glue acts towards the word before it, so a glued first word has nothing to join: "first" and
// "second" still get a space.
TEST(CaptionTextTest, CueTextJoinsWithSpacesExceptGluedWords) {
  const struct {
    QList<CaptionWord> words;
    QString text;
    bool unspaced;
  } rows[] = {
      {{word("Hello,"), word("world")}, "Hello, world", false},
      {{word("今日"), word("は", true)}, "今日は", true},
      {{word("first", true), word("second")}, "first second", false},
      {{word("one", true)}, "one", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    const CaptionCue cue{row.words};
    EXPECT_EQ(cue.text(), row.text);
    EXPECT_EQ(cue.isUnspaced(), row.unspaced);
    EXPECT_EQ(cue.id(), row.words.first().id);
  }
}

TEST(CaptionTextTest, CuePlaceIsFirstPlaceAmongWords) {
  CaptionCue cue{{word("a"), word("b"), word("c")}};
  EXPECT_EQ(cue.place(), std::nullopt);
  cue.words[1].place = CaptionPlace{0.2, 0.3};
  cue.words[2].place = CaptionPlace{0.8, 0.9};
  EXPECT_EQ(cue.place(), (CaptionPlace{0.2, 0.3}));
}

}  // namespace
