/*
 * Cuts a word list into cues in one forward pass, and separately divides a cue's items into one or
 * two rows. cueRuns makes the decisions and cues only copies the words of each run, so the two
 * agree. The breakAfter markers outrank the layout limits: split ends a cue, and join holds it
 * open even across a long pause. Widths come from CaptionText::width and are counted in columns.
 */
#include "Features/Captions/Engine/CaptionGrouper.h"

#include "Features/Captions/Engine/CaptionText.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace CaptionGrouper {

namespace {

template <std::size_t N>
bool lastIn(QStringView text, const char16_t (&set)[N]) {
  const QStringView last = CaptionText::lastCharacter(text);
  // The sets hold single UTF-16 units, so a longer character can't match.
  if (last.size() != 1) return false;
  return std::find(std::begin(set), std::end(set), last[0].unicode()) != std::end(set);
}

}  // namespace

bool endsSentence(QStringView text) { return lastIn(text, sentenceEnds); }
bool endsClause(QStringView text) { return lastIn(text, clauseEnds); }

QList<CueRun> cueRuns(const QList<CaptionWord>& words, const CaptionLayoutRules& rules) {
  QList<CueRun> result;
  result.reserve(words.size() / 4 + 1);
  // Widened before multiplying, so that large limits can't overflow an int.
  const long long maxUnits = static_cast<long long>(rules.maxWordsPerLine) * rules.maxLines;
  const long long maxColumns = static_cast<long long>(rules.maxCharactersPerLine) * rules.maxLines;

  CueRun current;
  long long units = 0;
  long long columns = 0;
  bool hasGlued = false;
  // Each word's width is needed once as the next word and once as the current one.
  int nextWidth = words.isEmpty() ? 0 : CaptionText::width(words.first().text);

  const auto close = [&](qsizetype nextFirst) {
    result.append(current);
    current = CueRun{nextFirst, 0};
    units = 0;
    columns = 0;
    hasGlued = false;
  };

  for (qsizetype i = 0; i < words.size(); ++i) {
    const CaptionWord& w = words[i];
    const int wordWidth = nextWidth;
    // The first word of a run counts as a unit even if it is glued.
    const bool countsGlued = current.count > 0 && w.isGlued();
    ++current.count;
    if (!countsGlued) ++units;
    columns += wordWidth + ((!countsGlued && current.count >= 2) ? 1 : 0);

    if (i == words.size() - 1) break;
    const CaptionWord& n = words[i + 1];
    nextWidth = CaptionText::width(n.text);

    if (w.breakAfter == CaptionWord::Break::split) {
      close(i + 1);
      continue;
    }
    if (countsGlued) hasGlued = true;
    if (w.breakAfter == CaptionWord::Break::join) continue;

    // The limits below test whether the next word still fits; a glued one adds neither a space nor
    // a unit.
    const int s = n.isGlued() ? 0 : 1;
    // A clause end closes only a cue that is at least half full: with 4 words on each of 2 lines,
    // from the fourth unit on. A cue with glued words may reach half by columns instead.
    bool shouldClose = false;
    if (n.start - w.end >= rules.gap)
      shouldClose = true;
    else if (units + s > maxUnits)
      shouldClose = true;
    else if (columns + s + nextWidth > maxColumns)
      shouldClose = true;
    else if (w.text.isEmpty())
      shouldClose = false;
    else if (endsSentence(w.text))
      shouldClose = true;
    else if (endsClause(w.text))
      shouldClose = units * 2 >= maxUnits || (hasGlued && columns * 2 >= maxColumns);
    if (shouldClose) close(i + 1);
  }
  if (current.count > 0) result.append(current);
  return result;
}

QList<CaptionCue> cues(const QList<CaptionWord>& words, const CaptionLayoutRules& rules) {
  const QList<CueRun> runs = cueRuns(words, rules);
  QList<CaptionCue> result;
  result.reserve(runs.size());
  for (const CueRun& run : runs) result.append(CaptionCue{words.mid(run.first, run.count)});
  return result;
}

QList<QList<int>> rows(const QList<CaptionRowItem>& items, const CaptionLayoutRules& rules) {
  const qsizetype n = items.size();
  if (n == 0) return {};

  std::vector<int> widths(static_cast<std::size_t>(n));
  for (qsizetype i = 0; i < n; ++i) widths[static_cast<std::size_t>(i)] = CaptionText::width(items[i].text);

  // Units and length of the run from..to-1, as if it were a row of its own.
  const auto measure = [&](qsizetype from, qsizetype to, long long& units, long long& length) {
    units = 0;
    length = 0;
    for (qsizetype i = from; i < to; ++i) {
      const bool first = i == from;
      if (first || !items[i].glued) ++units;
      length += widths[static_cast<std::size_t>(i)] + ((!first && !items[i].glued) ? 1 : 0);
    }
  };

  const auto all = [&] {
    QList<int> row;
    row.reserve(n);
    for (qsizetype i = 0; i < n; ++i) row.append(static_cast<int>(i));
    return QList<QList<int>>{row};
  };

  long long units = 0, length = 0;
  measure(0, n, units, length);
  if (n == 1 || rules.maxLines < 2 || (units <= rules.maxWordsPerLine && length <= rules.maxCharactersPerLine))
    return all();

  // Tries each break point and keeps the cheapest, the earliest on a tie. A word over a row's
  // limit costs 1000, far more than usual length differences. Added to that are the difference in
  // row length, 4 if the second row is shorter by more than 6 columns, and -6 after punctuation.
  // With unglued widths 3, 3, 6, 4, 4, four words per line and a comma after the third, breaking
  // there gives rows of 14 and 9 and costs 5 - 6 = -1.
  qsizetype best = 1;
  long long bestCost = 0;
  for (qsizetype k = 1; k < n; ++k) {
    long long u1, l1, u2, l2;
    measure(0, k, u1, l1);
    measure(k, n, u2, l2);
    long long cost = 1000 * (std::max<long long>(0, u1 - rules.maxWordsPerLine) +
                             std::max<long long>(0, u2 - rules.maxWordsPerLine)) +
                     std::llabs(l1 - l2) + (l2 + 6 < l1 ? 4 : 0);
    const QString& before = items[k - 1].text;
    if (!before.isEmpty() && (endsClause(before) || endsSentence(before))) cost -= 6;
    // The first round sets bestCost, because its initial 0 is no real cost and would beat positive
    // ones.
    if (k == 1 || cost < bestCost) {
      best = k;
      bestCost = cost;
    }
  }
  QList<int> first, second;
  for (qsizetype i = 0; i < n; ++i) (i < best ? first : second).append(static_cast<int>(i));
  return {first, second};
}

}  // namespace CaptionGrouper
