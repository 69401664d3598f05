/*
 * Checks how WordTiming::refine fits word times to the pauses found in the sound. Each row gives
 * words, pauses and the expected spans, within a total duration of 10 s.
 */
#include "Core/WordTiming.h"

#include <gtest/gtest.h>

namespace {

struct Span {
  double start;
  double end;
};

// Numbers the texts w0, w1 and so on, so that the text comparison below notices words that were
// swapped.
QList<WhisperWord> words(std::initializer_list<Span> spans) {
  QList<WhisperWord> list;
  int n = 0;
  for (const Span& s : spans) list.append({QString("w%1").arg(n++), s.start, s.end, false});
  return list;
}

}

// A pause of 1.0 to 1.5 pulls an end of 1.2 back to 1.0 and moves a start of 1.3 on to 1.5. A
// start shortly after the pause is drawn back to it, as 2.0 to 1.9, but one 0.5 s later stays. The
// 0.18 s pause counts and the 0.1 s one doesn't.
TEST(WordTimingTest, MovesWordEdgesOntoPauses) {
  struct Row {
    const char* name;
    QList<WhisperWord> in;
    QList<TimeRange> gaps;
    QList<Span> out;
  } rows[] = {
      {"end pulled back, next start moved to the pause end", words({{0.0, 1.2}, {1.3, 2.0}}), {{1.0, 1.5}},
       {{0.0, 1.0}, {1.5, 2.0}}},
      {"word well after the pause keeps its start", words({{0.0, 1.2}, {2.0, 2.5}}), {{1.0, 1.5}},
       {{0.0, 1.0}, {2.0, 2.5}}},
      {"pause of exactly the minimum counts", words({{0.0, 1.2}, {1.3, 2.0}}), {{1.0, 1.18}},
       {{0.0, 1.0}, {1.18, 2.0}}},
      {"short pause changes nothing", words({{0.0, 1.2}, {1.3, 2.0}}), {{1.0, 1.1}}, {{0.0, 1.2}, {1.3, 2.0}}},
      {"leading silence delays the first word", words({{0.2, 0.9}}), {{0.0, 0.6}}, {{0.6, 0.9}}},
      {"pause not at the very start leaves the first word", words({{0.2, 0.9}}), {{0.1, 0.6}}, {{0.2, 0.9}}},
      {"word before a pause lasts at least 0.08 s", words({{1.0, 1.02}, {2.0, 2.5}}), {{1.0, 1.9}},
       {{1.0, 1.08}, {1.9, 2.5}}},
      {"no pauses only clamps and orders", words({{-0.5, 0.2}, {0.1, 0.12}, {9.9, 12.0}}), {},
       {{0.0, 0.1}, {0.1, 0.15}, {9.9, 10.0}}},
      {"later pauses see earlier changes", words({{0.0, 1.2}, {1.3, 2.4}, {2.5, 3.0}}), {{1.0, 1.5}, {2.0, 2.4}},
       {{0.0, 1.0}, {1.5, 2.0}, {2.4, 3.0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QList<WhisperWord> refined = WordTiming::refine(row.in, row.gaps, 10.0);
    ASSERT_EQ(refined.size(), row.out.size());
    for (qsizetype i = 0; i < refined.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(refined[i].text, row.in[i].text);
      // The tolerance is there because sums such as 1.0 + 0.08 are not exact in binary.
      EXPECT_NEAR(refined[i].start, row.out[i].start, 1e-9);
      EXPECT_NEAR(refined[i].end, row.out[i].end, 1e-9);
    }
  }
}
