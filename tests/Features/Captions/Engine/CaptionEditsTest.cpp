/*
 * Tests the edits a user makes to captions: removing fillers, retyping a cue, splitting, merging,
 * moving, retiming and searching. Most edits take a cue, which holds copies of its words, and
 * change the document's word list in place. The tests therefore check texts, ids, times, places
 * and break markers in that list. Split and join markers matter most, since they fix where cues
 * end when the words are grouped again.
 */
#include "Features/Captions/Engine/CaptionEdits.h"

#include "Features/Captions/Engine/CaptionGrouper.h"

#include <gtest/gtest.h>

namespace {

using Break = CaptionWord::Break;

// Each word fills 80% of its step. With the default step, word 2 runs from 1.0 to 1.4 and a gap of
// 0.1 follows.
QList<CaptionWord> words(const QStringList& texts, double step = 0.5) {
  QList<CaptionWord> list;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    CaptionWord w;
    w.text = texts[i];
    w.start = i * step;
    w.end = i * step + step * 0.8;
    list.append(w);
  }
  return list;
}

QStringList texts(const QList<CaptionWord>& list) {
  QStringList out;
  for (const CaptionWord& w : list) out.append(w.text);
  return out;
}

CaptionCue cueOf(const QList<CaptionWord>& list, qsizetype first, qsizetype count) {
  return CaptionCue{list.mid(first, count)};
}

TEST(CaptionEditsTest, FillersAreSoundsNotAbbreviations) {
  // Punctuation around a word is ignored and one leading capital is allowed, but all capitals
  // count as an abbreviation. The whole word must match, so "umbrella" and "uh-huh" stay.
  const struct {
    const char* text;
    bool filler;
  } rows[] = {{"Um,", true},  {"UM", false},     {"Er", true},         {"er.", true},  {"hmm…", true},
              {"uh-huh", false}, {"umbrella", false}, {"(ah!)", true}, {"mhm", true}, {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    CaptionWord w;
    w.text = QString::fromUtf8(row.text);
    EXPECT_EQ(CaptionEdits::isFiller(w), row.filler);
  }
  EXPECT_EQ(CaptionEdits::fillerCount(words({"Um,", "so", "uh", "UM"})), 2);
  EXPECT_EQ(CaptionEdits::fillers().size(), 14);
}

TEST(CaptionEditsTest, RemoveFillersRepairsCapitalsAndPunctuation) {
  // A capital passes from a removed filler to the next word, and a full stop replaces the comma on
  // the word before: "think," and "um." become "think.". A lower-case filler passes on no capital.
  // In the last row one letter becomes two, because the full upper case of ß is SS.
  const struct {
    const char* name;
    QStringList in;
    QStringList out;
  } rows[] = {
      {"LeadingFiller", {"Um,", "so", "we", "start."}, {"So", "we", "start."}},
      {"AfterSentence", {"It", "works.", "Uh,", "um,", "yes"}, {"It", "works.", "Yes"}},
      {"FillerEndsSentence", {"I", "think,", "um."}, {"I", "think."}},
      {"OpeningQuoteStays", {"He", "said", "\"well,", "uh."}, {"He", "said", "\"well."}},
      {"LowerFillerNoCapital", {"and", "um", "then"}, {"and", "then"}},
      {"FullUpperMapping", {"Uh.", "ßo"}, {"SSo"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QList<CaptionWord> list = words(row.in);
    // removeFillers() changes the list, so the expected time ranges have to come from a copy made
    // beforehand.
    const QList<CaptionWord> before = list;
    const QList<TimeRange> removed = CaptionEdits::removeFillers(list);
    EXPECT_EQ(texts(list), row.out);
    qsizetype expectedRemoved = 0;
    for (const CaptionWord& w : before)
      if (CaptionEdits::isFiller(w)) {
        // Stops the test before the next line would read past the end of removed.
        ASSERT_LT(expectedRemoved, removed.size());
        EXPECT_EQ(removed[expectedRemoved++], (TimeRange{w.start, w.end}));
      }
    EXPECT_EQ(removed.size(), expectedRemoved);
  }
}

TEST(CaptionEditsTest, RemovedFillerPassesSplitBackOnlyToAKeptWord) {
  QList<CaptionWord> list = words({"so", "um", "next"});
  list[1].breakAfter = Break::split;
  CaptionEdits::removeFillers(list);
  EXPECT_EQ(list[0].breakAfter, Break::split);

  // No kept word comes before this filler, so its marker is dropped. Handing it to "next" would
  // put a cue break in the wrong place.
  QList<CaptionWord> leading = words({"um", "next"});
  leading[0].breakAfter = Break::split;
  CaptionEdits::removeFillers(leading);
  ASSERT_EQ(leading.size(), 1);
  EXPECT_EQ(leading[0].breakAfter, std::nullopt);
}

TEST(CaptionEditsTest, SetTextWithSameCountKeepsIdsAndTimes) {
  QList<CaptionWord> list = words({"before", "one", "two", "after"});
  const QList<CaptionWord> old = list;
  // Two spaces in a row make no empty word, so the count stays at two and each new text takes over
  // an old word's id and times.
  CaptionEdits::setText("uno  dos", cueOf(list, 1, 2), list);
  ASSERT_EQ(texts(list), (QStringList{"before", "uno", "dos", "after"}));
  for (int i : {1, 2}) {
    EXPECT_EQ(list[i].id, old[i].id);
    EXPECT_EQ(list[i].start, old[i].start);
    EXPECT_EQ(list[i].end, old[i].end);
  }
  // The edited cue is pinned on both sides: a split on the word before it, a join inside it and a
  // split on its last word. The word after the cue is not touched.
  EXPECT_EQ(list[0].breakAfter, Break::split);
  EXPECT_EQ(list[1].breakAfter, Break::join);
  EXPECT_EQ(list[2].breakAfter, Break::split);
  EXPECT_EQ(list[3].breakAfter, std::nullopt);
}

TEST(CaptionEditsTest, SetTextSpreadsNewWordsOverTheOldSpan) {
  // The old word lasts 0.1, and the new words need 0.05 each on average: two just fit, while three
  // stretch the span to 0.15. Longer words get more time, though not in plain proportion: "abcd"
  // gets 0.06875 of 0.1, which is 5.5 parts of 8, as if 1.5 were added to each length.
  const struct {
    const char* name;
    QString text;
    QList<double> bounds;  // start of every word, then the last end
  } rows[] = {
      {"TwoFitTheSpan", "a b", {0, 0.05, 0.1}},
      {"ThreeOutgrowTheSpan", "a b c", {0, 0.05, 0.1, 0.15}},
      {"ProportionalToLength", "abcd e", {0, 0.06875, 0.1}},
      {"NoBreakSpaceSeparates", QStringLiteral("a\u00A0b"), {0, 0.05, 0.1}},
      {"IdeographicSpaceSeparates", QStringLiteral("a\u3000b\u2003c"), {0, 0.05, 0.1, 0.15}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QList<CaptionWord> list = words({"ab"});
    list[0].end = 0.1;
    list[0].place = CaptionPlace{0.2, 0.3};
    const QUuid id = list[0].id;
    CaptionEdits::setText(row.text, cueOf(list, 0, 1), list);
    // Has to hold before the loop below, which reads one bound more than there are words.
    ASSERT_EQ(list.size(), row.bounds.size() - 1);
    // The first new word takes over the old id and place. The words after it get no place of their
    // own.
    EXPECT_EQ(list[0].id, id);
    EXPECT_EQ(list[0].place, (CaptionPlace{0.2, 0.3}));
    for (qsizetype i = 0; i < list.size(); ++i) {
      EXPECT_NEAR(list[i].start, row.bounds[i], 1e-9);
      EXPECT_NEAR(list[i].end, row.bounds[i + 1], 1e-9);
      EXPECT_EQ(list[i].breakAfter, i + 1 == list.size() ? Break::split : Break::join);
      if (i > 0) {
        EXPECT_FALSE(list[i].place);
      }
    }
  }
}

TEST(CaptionEditsTest, BlankTextDeletesCueAndHandsOnItsSplit) {
  // No-break and ideographic spaces count as blank too, so text made of them deletes the cue.
  for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\u00A0"), QStringLiteral("\u3000 \u3000")}) {
    SCOPED_TRACE(blank.toStdString());
    QList<CaptionWord> list = words({"keep", "gone", "too", "last"});
    // The marker sits on a word that is about to go. It must end up on "keep", or "keep" and
    // "last" could flow into one cue.
    list[2].breakAfter = Break::split;
    CaptionEdits::setText(blank, cueOf(list, 1, 2), list);
    EXPECT_EQ(texts(list), (QStringList{"keep", "last"}));
    EXPECT_EQ(list[0].breakAfter, Break::split);
  }

  // With no word before the cue there is nothing to take the marker, and the deletion must still
  // work.
  QList<CaptionWord> first = words({"only", "rest"});
  CaptionEdits::setText("", cueOf(first, 0, 1), first);
  EXPECT_EQ(texts(first), QStringList{"rest"});
}

TEST(CaptionEditsTest, UnspacedEditKeepsMatchingWords) {
  const auto japanese = [](const QStringList& pieces) {
    QList<CaptionWord> list = words(pieces);
    // A glued word follows the one before it without a space, so the first word is not marked.
    for (qsizetype i = 1; i < list.size(); ++i) list[i].glued = true;
    return list;
  };
  {
    const QList<CaptionWord> old = japanese({"今日", "は", "いい", "天気", "です"});
    // The inserted text joins the word before it, giving "はとても". The count stays at five, so each
    // word keeps its id.
    const QList<CaptionWord> result = CaptionEdits::unspacedEdit(old, "今日はとてもいい天気です");
    EXPECT_EQ(texts(result), (QStringList{"今日", "はとても", "いい", "天気", "です"}));
    for (qsizetype i = 0; i < 5; ++i) EXPECT_EQ(result[i].id, old[i].id);
  }
  {
    const QList<CaptionWord> old = japanese({"今日", "は", "雨", "です"});
    // Here one word is replaced between matching neighbours. The new text takes over the old
    // word's id, times and glue.
    const QList<CaptionWord> result = CaptionEdits::unspacedEdit(old, "今日は晴れです");
    ASSERT_EQ(texts(result), (QStringList{"今日", "は", "晴れ", "です"}));
    EXPECT_EQ(result[2].id, old[2].id);
    EXPECT_EQ(result[2].start, old[2].start);
    EXPECT_EQ(result[2].end, old[2].end);
    EXPECT_EQ(result[2].glued, true);
  }
  {
    QList<CaptionWord> list = japanese({"今日", "は", "雨", "です"});
    // The same edit through setText(), which must recognise unspaced text by itself, keep the cue
    // free of spaces and mark its end.
    CaptionEdits::setText("今日は晴れです", cueOf(list, 0, 4), list);
    EXPECT_EQ(CaptionCue{list}.text(), "今日は晴れです");
    EXPECT_EQ(list.last().breakAfter, Break::split);
  }
}

TEST(CaptionEditsTest, SplitAndMergePinCues) {
  QList<CaptionWord> list = words({"a", "b", "c", "d", "e"});
  list[1].place = CaptionPlace{0.3, 0.4};
  const CaptionCue cue = cueOf(list, 1, 3);
  // The split falls before the named word, so b ends the first cue and c starts the second. The
  // second cue gets a copy of the first one's place, which keeps it at the same spot on screen.
  CaptionEdits::split(list[2].id, list, cue);
  EXPECT_EQ(list[0].breakAfter, std::nullopt);
  EXPECT_EQ(list[1].breakAfter, Break::split);
  EXPECT_EQ(list[2].breakAfter, Break::join);
  EXPECT_EQ(list[3].breakAfter, Break::split);
  EXPECT_EQ(list[2].place, (CaptionPlace{0.3, 0.4}));

  QList<CaptionWord> untouched = words({"a", "b"});
  const QList<CaptionWord> copy = untouched;
  // The first word of the document has no word before it to carry a split, so nothing changes.
  CaptionEdits::split(untouched[0].id, untouched, cueOf(untouched, 0, 2));
  EXPECT_EQ(untouched, copy);

  QList<CaptionWord> own = words({"a", "b", "c"});
  // Naming a cue's first word puts the split on the word before the cue.
  CaptionEdits::split(own[1].id, own, cueOf(own, 1, 2));
  EXPECT_EQ(own[0].breakAfter, Break::split);

  QList<CaptionWord> m = words({"a", "b", "c", "d"});
  m[1].breakAfter = Break::split;
  m[3].breakAfter = Break::join;
  // The split between the two cues becomes a join, and so does the boundary inside the second cue.
  // The marker on the last word stays as it was.
  CaptionEdits::merge(cueOf(m, 0, 2), cueOf(m, 2, 2), m);
  EXPECT_EQ(m[1].breakAfter, Break::join);
  EXPECT_EQ(m[2].breakAfter, Break::join);
  EXPECT_EQ(m[3].breakAfter, Break::join);
  const CaptionLayoutRules rules{1, 2, 1, 0.7};
  // Grouping the merged words again must still give one cue, which shows that the joins hold.
  EXPECT_EQ(CaptionGrouper::cues(m, rules).size(), 1);
}

TEST(CaptionEditsTest, ShiftPlacesClampsToTheFrame) {
  QList<CaptionWord> list = words({"a", "b"});
  list[0].place = CaptionPlace{0.7, 0.3};
  // 0.7 + 0.5 is held at 0.95 and 0.3 - 0.5 at 0.05. A word without a place doesn't gain one.
  CaptionEdits::shiftPlaces(0.5, -0.5, list);
  EXPECT_EQ(list[0].place, (CaptionPlace{0.95, 0.05}));
  EXPECT_EQ(list[1].place, std::nullopt);
}

TEST(CaptionEditsTest, RetimeScalesWordsAndRespectsNeighbours) {
  // A cue may push into its neighbours but must leave each of them 0.05: the start can't go below
  // 1.0 + 0.05, nor the end above 6.0 - 0.05. An end before the start gives a cue of 0.1. If the
  // start lies too close to the upper bound, it moves back instead, from 5.99 to 5.95 - 0.1 =
  // 5.85.
  const struct {
    const char* name;
    double start, end;
    double newStart, newEnd;
  } rows[] = {
      {"ClampedByNeighbours", 0.5, 7.0, 1.05, 5.95},
      {"InsideTheGap", 2.5, 4.5, 2.5, 4.5},
      {"EndBeforeStartGivesTenthOfSecond", 3.0, 2.0, 3.0, 3.1},
      {"BoundsTooCloseUpperWins", 5.99, 7.0, 5.85, 5.95},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QList<CaptionWord> list = words({"prev", "x", "y", "next"});
    list[0].start = 1.0, list[0].end = 2.0;
    list[1].start = 2.2, list[1].end = 3.0;
    list[2].start = 3.0, list[2].end = 4.2;
    list[3].start = 5.0, list[3].end = 6.0;
    CaptionEdits::retime(cueOf(list, 1, 2), row.start, row.end, list, 10);
    EXPECT_NEAR(list[1].start, row.newStart, 1e-9);
    EXPECT_NEAR(list[2].end, row.newEnd, 1e-9);
    // The cue ran from 2.2 to 4.2, and its first word ended 0.8 after the start. In the first row
    // the scale is 4.9 / 2 = 2.45, so that word now ends at 1.05 + 1.96 = 3.01.
    const double scale = (row.newEnd - row.newStart) / 2.0;
    EXPECT_NEAR(list[1].end, row.newStart + 0.8 * scale, 1e-9);
    // The neighbours give way only where the cue overlaps them: in the first row prev now ends at
    // 1.05 and next starts at 5.95, while the second row leaves both alone.
    EXPECT_NEAR(list[0].end, std::min(2.0, row.newStart), 1e-9);
    EXPECT_NEAR(list[3].start, std::max(5.0, row.newEnd), 1e-9);
    EXPECT_EQ(list[0].breakAfter, Break::split);
    EXPECT_EQ(list[1].breakAfter, Break::join);
    EXPECT_EQ(list[2].breakAfter, Break::split);
  }
}

TEST(CaptionEditsTest, MatchesCountsNonOverlappingHits) {
  const QList<CaptionCue> cues{CaptionCue{words({"aaaa"})}, CaptionCue{words({"the", "end,", "then"})}};
  // "aaaa" holds "aa" three times if hits may overlap, but the search goes on after each hit and
  // finds two.
  EXPECT_EQ(CaptionEdits::matches("aa", cues, true), 2);
  EXPECT_EQ(CaptionEdits::matches("The", cues, false), 2);
  EXPECT_EQ(CaptionEdits::matches("The", cues, true), 0);
  // Empty search text matches nothing.
  EXPECT_EQ(CaptionEdits::matches("", cues, false), 0);

  // Letters compare by full case folding.
  const QList<CaptionCue> german{CaptionCue{words({QStringLiteral("Stra\u00DFe"), "und", "STRASSE"})}};
  // Folding turns ß into ss, so the search text and the word it finds can differ in length. With
  // case respected, only the word in capitals matches.
  EXPECT_EQ(CaptionEdits::matches("strasse", german, false), 2);
  EXPECT_EQ(CaptionEdits::matches(QStringLiteral("STRA\u00DFE"), german, false), 2);
  EXPECT_EQ(CaptionEdits::matches("STRASSE", german, true), 1);
}

}  // namespace
