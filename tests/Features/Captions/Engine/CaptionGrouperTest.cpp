/*
 * Checks how timed words are cut into caption cues and how the items of one cue are laid out in
 * rows. For cues, a table gives short word specs; words() turns them into timed CaptionWords,
 * CaptionGrouper::cues groups those, and texts() reduces the result to strings for comparison. Row
 * tests need no timing: they hand CaptionRowItem lists straight to CaptionGrouper::rows, which
 * answers with item indices. The expected values pin how pauses, punctuation, limits, glue and
 * forced breaks take precedence over one another.
 */
#include "Features/Captions/Engine/CaptionGrouper.h"

#include <gtest/gtest.h>

namespace {

struct W {
  QString text;
  double start = -1;  // -1: spaced evenly, no pauses
  double end = -1;
  std::optional<CaptionWord::Break> breakAfter = std::nullopt;
  bool glued = false;
};

// Words without times last 0.2 s and follow each other after 0.05 s: the first runs 0 to 0.2, the
// second 0.25 to 0.45. Those gaps stay far below the pause that ends a cue, so such rows test only
// text and limits.
QList<CaptionWord> words(const QList<W>& list) {
  QList<CaptionWord> result;
  double t = 0;
  for (const W& w : list) {
    CaptionWord word;
    word.text = w.text;
    word.start = w.start >= 0 ? w.start : t;
    word.end = w.end >= 0 ? w.end : word.start + 0.2;
    t = word.end + 0.05;
    word.breakAfter = w.breakAfter;
    // Left alone when false, so an ordinary word keeps CaptionWord's own default.
    if (w.glued) word.glued = true;
    result.append(word);
  }
  return result;
}

QStringList texts(const QList<CaptionCue>& cues) {
  QStringList out;
  for (const CaptionCue& c : cues) out.append(c.text());
  return out;
}

// The last value is the pause in seconds that ends a cue. A word ending at 0.25 is cut off from
// one starting at 0.95, but not from one starting at 0.94.
CaptionLayoutRules rules(int words, int columns, int lines) { return {words, columns, lines, 0.7}; }

constexpr auto split = CaptionWord::Break::split;
constexpr auto join = CaptionWord::Break::join;

// A cue may hold the words and columns of all its lines together. With 3 words on 2 lines, six
// letters fit and "g" opens a new cue. With 10 columns on 1 line, "aaaa bbbb" takes 9, and " cc"
// would make it 12.
struct GroupingCase {
  const char* name;
  CaptionLayoutRules rules;
  QList<W> words;
  QStringList cues;
};

class CueGroupingTest : public testing::TestWithParam<GroupingCase> {};

TEST_P(CueGroupingTest, GroupsWordsIntoCues) {
  const GroupingCase& c = GetParam();
  EXPECT_EQ(texts(CaptionGrouper::cues(words(c.words), c.rules)), c.cues);
}

// A comma closes a cue only once it is half full: "four," is unit 4 of 8 and closes, "one," is
// unit 1 and does not. Half the columns count only when a word is glued, so "ab cd ef," goes on. A
// join outranks limits, pauses of several seconds and the full stop in "gamma.".
INSTANTIATE_TEST_SUITE_P(
    CaptionGrouperTest, CueGroupingTest,
    testing::Values(
        GroupingCase{"UnitLimit", rules(3, 100, 2), {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}, {"g"}},
                     {"a b c d e f", "g"}},
        GroupingCase{"ColumnLimit", rules(10, 10, 1), {{"aaaa"}, {"bbbb"}, {"cc"}}, {"aaaa bbbb", "cc"}},
        GroupingCase{"PauseEndsCue", rules(4, 28, 2),
                     {{"Hi", 0.0, 0.3}, {"there", 0.4, 0.8}, {"friend", 1.6, 2.0}}, {"Hi there", "friend"}},
        GroupingCase{"PauseEqualToGapEndsCue", rules(4, 28, 2), {{"Hi", 0.0, 0.25}, {"there", 0.95, 1.2}},
                     {"Hi", "there"}},
        GroupingCase{"PauseJustUnderGapKeepsCue", rules(4, 28, 2), {{"Hi", 0.0, 0.25}, {"there", 0.94, 1.2}},
                     {"Hi there"}},
        GroupingCase{"SentenceEndCloses", rules(4, 28, 2), {{"Yes."}, {"no"}}, {"Yes.", "no"}},
        GroupingCase{"NoPunctuationGoesOn", rules(4, 28, 2), {{"Yes"}, {"no"}}, {"Yes no"}},
        GroupingCase{"EarlyClauseGoesOn", rules(4, 28, 2), {{"one,"}, {"two"}}, {"one, two"}},
        GroupingCase{"ClauseAtHalfUnitsCloses", rules(4, 28, 2), {{"one"}, {"two"}, {"three"}, {"four,"}, {"five"}},
                     {"one two three four,", "five"}},
        GroupingCase{"ClauseWithGluedWordClosesAtHalfColumns", rules(4, 6, 2),
                     {{"今日"}, {"は", -1, -1, std::nullopt, true}, {"、", -1, -1, std::nullopt, true}, {"雨"}},
                     {"今日は、", "雨"}},
        GroupingCase{"ClauseWithoutGluedWordGoesOn", rules(4, 6, 2), {{"ab"}, {"cd"}, {"ef,"}, {"g"}},
                     {"ab cd ef, g"}},
        GroupingCase{"JoinEverywhereMakesOneCue", rules(1, 3, 1),
                     {{"alpha", 0, 1, join}, {"beta", 5, 6, join}, {"gamma.", 9, 10, join}, {"delta", 20, 21, join}},
                     {"alpha beta gamma. delta"}},
        GroupingCase{"SplitOnLastWordChangesNothing", rules(4, 28, 2), {{"a"}, {"b", -1, -1, split}}, {"a b"}},
        GroupingCase{"SplitForcesEnd", rules(4, 28, 2), {{"a", -1, -1, split}, {"b"}}, {"a", "b"}},
        GroupingCase{"EmptyTextSkipsPunctuationTests", rules(4, 28, 2), {{""}, {"x"}}, {" x"}},
        GroupingCase{"GluedWordsAddNoUnits", rules(1, 100, 1),
                     {{"東"}, {"京", -1, -1, std::nullopt, true}, {"都", -1, -1, std::nullopt, true}},
                     {"東京都"}}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

TEST(CaptionGrouperTest, EveryWordLandsInExactlyOneCueInOrder) {
  QList<W> list;
  for (int i = 0; i < 200; ++i) list.append({QStringLiteral("w%1%2").arg(i).arg(i % 7 == 0 ? "." : "")});
  const QList<CaptionWord> all = words(list);
  const QList<CaptionCue> cues = CaptionGrouper::cues(all, rules(4, 28, 2));
  QList<CaptionWord> flattened;
  for (const CaptionCue& c : cues) {
    // An empty cue would leave no trace in the flattened list, so it is ruled out here.
    ASSERT_FALSE(c.words.isEmpty());
    flattened += c.words;
  }
  EXPECT_EQ(flattened, all);
  EXPECT_TRUE(CaptionGrouper::cues({}, rules(4, 28, 2)).isEmpty());
}

// Two rows are made as equal in length as possible. Splitting "a b c d e" after two or three items
// gives 3 and 5 columns either way, so the earlier split wins. "Well," stands alone although
// "Well, I" against "think so" is more even, 7 to 8.
TEST(CaptionGrouperTest, RowsBalanceWithClauseBonus) {
  const struct {
    const char* name;
    QStringList items;
    CaptionLayoutRules rules;
    QList<QList<int>> rows;
  } cases[] = {
      {"TieTakesSmallestSplit", {"a", "b", "c", "d", "e"}, rules(3, 100, 2), {{0, 1}, {2, 3, 4}}},
      {"ClauseEndWins", {"Well,", "I", "think", "so"}, rules(3, 100, 2), {{0}, {1, 2, 3}}},
      {"FitsInOneRow", {"a", "b"}, rules(3, 100, 2), {{0, 1}}},
      {"OneLineAllowed", {"aaaa", "bbbb", "cccc", "dddd"}, rules(1, 2, 1), {{0, 1, 2, 3}}},
      {"SingleItemOverLimits", {"extraordinarily"}, rules(1, 3, 2), {{0}}},
      {"NeverMoreThanTwoRows", {"a", "b", "c", "d", "e", "f", "g"}, rules(1, 100, 5), {{0, 1, 2}, {3, 4, 5, 6}}},
      {"Empty", {}, rules(3, 100, 2), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QList<CaptionRowItem> items;
    for (const QString& t : c.items) items.append({t, false});
    EXPECT_EQ(CaptionGrouper::rows(items, c.rules), c.rows);
  }
}

TEST(CaptionGrouperTest, GluedItemsJoinRowsWithoutUnitsOrSpaces) {
  // 4 glued pieces of 2 columns each: one unit, length 8, fits 1 word / 8 columns.
  QList<CaptionRowItem> items{{"日本", false}, {"語を", true}, {"話し", true}, {"ます", true}};
  EXPECT_EQ(CaptionGrouper::rows(items, rules(1, 16, 2)), (QList<QList<int>>{{0, 1, 2, 3}}));
  // Too wide for 7 columns, the run is broken between glued items, two on each side.
  EXPECT_EQ(CaptionGrouper::rows(items, rules(1, 7, 2)), (QList<QList<int>>{{0, 1}, {2, 3}}));
}

// The last character decides: a combining accent after the full stop hides it, and a full-width
// colon does not end a sentence though a full-width exclamation mark does.
TEST(CaptionGrouperTest, EndsSentenceOnlyOnSentencePunctuation) {
  const struct {
    QString text;
    bool ends;
  } rows[] = {{"", false},       {"Really?", true}, {"wait…", true},       {"はい。", true},
              {"well,", false},  {"ok！", true},     {"note：", false},     {"end.\u0301", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.toStdString());
    EXPECT_EQ(CaptionGrouper::endsSentence(row.text), row.ends);
  }
}

}  // namespace
