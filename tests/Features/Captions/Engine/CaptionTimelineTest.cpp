/*
 * Pins how a list of timed words becomes timed cues: where a cue ends, what a lookup at a given
 * time returns, and what remains after parts of the source are cut. The tests pass words, a style
 * and a time map to CaptionTimeline::make and then read the cues. Those without cuts share one map
 * of 100 seconds.
 */
#include "Features/Captions/Engine/CaptionTimeline.h"

#include <gtest/gtest.h>

namespace {

CaptionWord word(const QString& text, double start, double end, bool split = false) {
  CaptionWord w;
  w.text = text;
  w.start = start;
  w.end = end;
  // The forced break closes the cue here, so tests get separate cues however near the words are to
  // each other.
  if (split) w.breakAfter = CaptionWord::Break::split;
  return w;
}

// With an empty list of kept ranges nothing is cut, so cue times equal the word times.
const TimeMap whole(100, {});

TEST(CaptionTimelineTest, EndRuleHoldsShortGapsAndKeepsMinimumLengths) {
  // A gap of 0.3 s (11.2 to 11.5) is bridged up to the next cue, while 0.8 s and exactly 0.6 s are
  // not. A short cue is stretched to 0.35 s, but not past the next start, unless that would leave
  // it under 0.05 s: 20.0 then ends at 20.05 although the next begins at 20.02.
  const struct {
    const char* name;
    double cueStart, cueEnd, nextStart;
    double expectedEnd;
  } rows[] = {
      {"ShortGapHeldToNext", 10.0, 11.2, 11.5, 11.5},
      {"LongGapEndsAtLastWord", 10.0, 11.2, 12.0, 11.2},
      {"GapOfExactlyHoldIsNotHeld", 0.0, 0.4, 1.0, 0.4},
      {"ShortCueLastsAtLeast035", 20.0, 20.1, 25.0, 20.35},
      {"NextCueCapsMinimum", 20.0, 20.1, 20.2, 20.2},
      {"NeverUnder005EvenOverlapping", 20.0, 20.01, 20.02, 20.05},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QList<CaptionWord> words{word("one", row.cueStart, row.cueEnd, true),
                                   word("two", row.nextStart, row.nextStart + 1)};
    const CaptionTimeline t = CaptionTimeline::make(words, CaptionStyle(), whole);
    ASSERT_EQ(t.cues.size(), 2);
    EXPECT_DOUBLE_EQ(t.cues[0].start, row.cueStart);
    EXPECT_NEAR(t.cues[0].end, row.expectedEnd, 1e-9);
  }
  // The last cue has no follower to hold to or be capped by, so the minimum alone applies: 3 +
  // 0.35.
  const CaptionTimeline last = CaptionTimeline::make({word("solo", 3, 3.1)}, CaptionStyle(), whole);
  EXPECT_NEAR(last.cues[0].end, 3.35, 1e-9);
}

TEST(CaptionTimelineTest, OverlappingCueGivesWayOnceTheNextStarts) {
  // The minimum length takes the first cue to 20.05, so at 20.03 both cues cover the time and the
  // later one must win.
  const CaptionTimeline t = CaptionTimeline::make(
      {word("one", 20.0, 20.01, true), word("two", 20.02, 21)}, CaptionStyle(), whole);
  ASSERT_NE(t.cueAt(20.0), nullptr);
  EXPECT_EQ(t.cueAt(20.0)->words[0].text, "one");
  EXPECT_EQ(t.cueAt(20.03)->words[0].text, "two");
}

TEST(CaptionTimelineTest, LookupsHitAtStartAndMissAtEnd) {
  const CaptionTimeline t = CaptionTimeline::make(
      {word("a", 1, 1.5, true), word("b", 5, 5.5, true), word("c", 9, 9.5)}, CaptionStyle(), whole);
  ASSERT_EQ(t.cues.size(), 3);
  const struct {
    double at;
    std::optional<qsizetype> index;
  } rows[] = {{0.99, std::nullopt}, {1.0, 0}, {1.49, 0}, {1.5, std::nullopt}, {5.0, 1},
              {9.49, 2},            {9.5, std::nullopt}, {1e9, std::nullopt}, {-1, std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at);
    EXPECT_EQ(t.indexAt(row.at), row.index);
    // Compares addresses: the result has to point into this timeline's own list, not at a copy.
    EXPECT_EQ(t.cueAt(row.at), row.index ? &t.cues[*row.index] : nullptr);
  }
  const CaptionTimeline empty = CaptionTimeline::make({}, CaptionStyle(), whole);
  EXPECT_TRUE(empty.cues.isEmpty());
  EXPECT_EQ(empty.cueAt(0), nullptr);
  EXPECT_EQ(empty.indexAt(0), std::nullopt);
}

TEST(CaptionTimelineTest, CutWordsAreTrimmedOrDroppedAndCueKeepsItsId) {
  // Pause cut 0.9–2.1 on the source: "hidden" lies inside it, "partly" loses its head.
  const TimeMap map(10, {{0, 0.9}, {2.1, 10}});
  QList<CaptionWord> words{word("hidden", 1.0, 1.8), word("partly", 2.0, 2.6), word("on", 2.7, 3.0)};
  words[0].place = CaptionPlace{0.3, 0.2};
  const CaptionTimeline t = CaptionTimeline::make(words, CaptionStyle(), map);
  ASSERT_EQ(t.cues.size(), 1);
  const TimedCue& cue = t.cues[0];
  // Id and place come from the words before trimming, so the dropped "hidden" still supplies both.
  EXPECT_EQ(cue.id, words[0].id);
  EXPECT_EQ(cue.place, words[0].place);
  ASSERT_EQ(cue.words.size(), 2);
  EXPECT_EQ(cue.words[0].id, words[1].id);
  EXPECT_NEAR(cue.words[0].start, 0.9, 1e-9);
  EXPECT_NEAR(cue.words[0].end, 1.4, 1e-9);
  // Rows index the surviving words, so 0 is "partly" here and not "hidden".
  EXPECT_EQ(cue.rows, (QList<QList<int>>{{0, 1}}));
}

TEST(CaptionTimelineTest, DroppedCueStillDecidesSentenceCase) {
  CaptionStyle style;
  style.textCase = TextCase::sentence;
  const TimeMap map(20, {{0, 2}, {6, 20}});
  // "gone." lies wholly in the cut from 2 to 6 and its cue disappears, yet its full stop must
  // still make "next" begin a sentence. Case therefore depends on the full word list.
  const QList<CaptionWord> words{word("hello", 0, 1, true), word("gone.", 3, 4, true), word("next", 7, 8)};
  const CaptionTimeline t = CaptionTimeline::make(words, style, map);
  ASSERT_EQ(t.cues.size(), 2);
  EXPECT_EQ(t.cues[0].words[0].text, "Hello");
  EXPECT_EQ(t.cues[1].words[0].text, "Next");
}

TEST(CaptionTimelineTest, RowsAndLinesUseCasedTextAndGluedWords) {
  CaptionStyle style;
  style.textCase = TextCase::upper;
  style.maxWordsPerLine = 2;
  QList<CaptionWord> words{word("one", 0, 0.3), word("two", 0.3, 0.6), word("th", 0.6, 0.8),
                           word("ree", 0.8, 1.0)};
  // Gluing changes how "th" and "ree" are joined in a line, but they stay two words with their own
  // times.
  words[3].glued = true;
  const CaptionTimeline t = CaptionTimeline::make(words, style, whole);
  ASSERT_EQ(t.cues.size(), 1);
  EXPECT_EQ(t.cues[0].lines(), (QStringList{"ONE TWO", "THREE"}));
  EXPECT_TRUE(t.cues[0].words[3].glued);
}

TEST(CaptionTimelineTest, ActiveWordKeepsEarlierWordThroughPauses) {
  const CaptionTimeline t = CaptionTimeline::make(
      {word("a", 1.0, 1.2), word("b", 1.5, 1.7), word("c", 1.75, 2.0, true), word("d", 2.4, 3)}, CaptionStyle(),
      whole);
  // The gap from 2.0 to 2.4 is short enough to be held, which makes 2.1 a time inside the cue but
  // after its last word.
  ASSERT_NEAR(t.cues[0].end, 2.4, 1e-9);
  const TimedCue& cue = t.cues[0];
  const struct {
    double at;
    std::optional<int> word;
  } rows[] = {{0.9, std::nullopt}, {1.0, 0}, {1.3, 0}, {1.5, 1}, {1.72, 1}, {2.1, 2}, {cue.end, std::nullopt}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at);
    EXPECT_EQ(cue.activeWordAt(row.at), row.word);
  }
}

}  // namespace
