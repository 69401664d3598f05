/*
 * Checks the geometry CueRowLayout works out for a cue's word chips, the key it draws from the
 * words, and the width of start-time labels. The text measure is passed in as a function, so the
 * layout cases use a fixed width per character and the expected rectangles can be checked by hand.
 */
#include "Features/Captions/Views/CueListView/CueRowLayout.h"

#include "Features/Captions/Views/CueListView/CueCellView.h"

#include <gtest/gtest.h>

namespace {

CaptionCue cue(const QList<std::pair<QString, bool>>& words) {
  CaptionCue c;
  for (const auto& [text, glued] : words) {
    CaptionWord w;
    w.text = text;
    // glued stays unset for false, the same state that reset() leaves in the key test.
    if (glued) w.glued = true;
    c.words.append(w);
  }
  return c;
}

// Each character is 10 pt wide; chips are 20 pt tall.
double tenEach(const QString& text) { return 10.0 * text.size(); }

TEST(CueRowLayoutTest, ChipsWrapAtTheTextWidth) {
  struct Row {
    const char* name;
    QList<std::pair<QString, bool>> words;
    double width;
    QList<QRectF> chips;
    double height;
  };
  // A chip is as wide as its text plus 4 pt, and lines step by 21: the 20 pt chip and 1 between.
  // Two chips of 44 end at 88 and fit in 90; a third of 24 would end at 112, so it starts at y 21
  // and the height is 21 + 20 = 41.
  const Row rows[] = {
      {"one word", {{"hey", false}}, 200, {{0, 0, 34, 20}}, 20},
      {"touching chips on one line", {{"ab", false}, {"cd", false}}, 200, {{0, 0, 24, 20}, {24, 0, 24, 20}}, 20},
      {"wrap when the next chip passes the width",
       {{"abcd", false}, {"efgh", false}, {"ij", false}},
       90,
       {{0, 0, 44, 20}, {44, 0, 44, 20}, {0, 21, 24, 20}},
       41},
      {"a glued word overlaps by 2", {{"one", false}, {",", true}}, 200, {{0, 0, 34, 20}, {32, 0, 14, 20}}, 20},
      {"a glued word at a line start takes no overlap",
       {{"abcdefgh", false}, {"xy", true}},
       90,
       {{0, 0, 84, 20}, {0, 21, 24, 20}},
       41},
      {"a wide word stands alone and overflows",
       {{"a", false}, {"abcdefghijklmnop", false}, {"b", false}},
       40,
       {{0, 0, 14, 20}, {0, 21, 164, 20}, {0, 42, 14, 20}},
       62},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CueRowLayout layout = CueRowLayout::make(cue(row.words), row.width, tenEach, 20);
    EXPECT_EQ(layout.chips, row.chips);
    EXPECT_EQ(layout.height, row.height);
    EXPECT_EQ(layout.width, row.width);
  }
}

TEST(CueRowLayoutTest, KeyHoldsTextsAndGlueOnly) {
  CaptionCue a = cue({{"Um", false}, {"yes", false}, {"!", true}});
  CaptionCue b = a;
  b.words[1].start = 5;
  b.words[1].place = CaptionPlace{0.2, 0.2};
  // A space or a plus sign before the text tells a loose word from a glued one; start and place
  // leave the key as it is.
  EXPECT_EQ(CueRowLayout::keyOf(a.words), (QStringList{" Um", " yes", "+!"}));
  EXPECT_EQ(CueRowLayout::keyOf(a.words), CueRowLayout::keyOf(b.words));
  b.words[2].glued.reset();
  EXPECT_NE(CueRowLayout::keyOf(a.words), CueRowLayout::keyOf(b.words));
  EXPECT_EQ(CueRowLayout::make(a, 300, tenEach, 20).fillers, (QList<bool>{true, false, false}));
}

TEST(CueRowLayoutTest, StartTimesTakeOneWidthWhateverTheirDigits) {
  // Narrow ones and wide eights: the labels' digits line up down the column.
  const double widest = CueCellView::timeLabel(48.8).size().width();
  ASSERT_GT(widest, 0);
  for (const double start : {0.5, 3.1, 11.1, 11.7})
    EXPECT_NEAR(CueCellView::timeLabel(start).size().width(), widest, 0.01) << start;
}

}
