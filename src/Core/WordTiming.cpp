/*
 * Snaps word edges to detected pauses, each pause working on the words as the earlier ones left
 * them, then clamps the times and leaves the remaining overlaps to WhisperRunner::ordered.
 */
#include "Core/WordTiming.h"

#include <algorithm>

namespace WordTiming {

QList<WhisperWord> refine(QList<WhisperWord> words, const QList<TimeRange>& gaps, double duration) {
  for (const TimeRange& gap : gaps) {
    // The tolerance keeps a pause of exactly the detection minimum, which its
    // decimal times may put a rounding error below it.
    if (gap.end - gap.start < shortestPause - 1e-9) continue;
    const double s = gap.start, e = gap.end;
    qsizetype speaking = -1;
    for (qsizetype i = 0; i < words.size(); ++i)
      if (words[i].start < s + 0.05) speaking = i;
    if (speaking >= 0) {
      WhisperWord& word = words[speaking];
      // With a pause of 2.0 to 2.5, a word at 1.6 to 2.3 ends at 2.0, and a next word starting at
      // 2.2 or 2.8 starts at 2.5.
      word.end = std::max(word.start + 0.08, std::min(s, word.end));
      if (speaking + 1 < words.size() && words[speaking + 1].start < e + 0.35) words[speaking + 1].start = e;
    } else if (!words.isEmpty() && s <= 0.05 && words.front().start < e + 0.35) {
      words.front().start = std::max(words.front().start, e);
    }
  }
  for (WhisperWord& word : words) {
    word.start = std::min(duration, std::max(0.0, word.start));
    word.end = std::min(duration, std::max(word.end, word.start + 0.05));
  }
  return WhisperRunner::ordered(std::move(words));
}

}
