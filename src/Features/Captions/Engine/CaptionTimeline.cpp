/*
 * Turns grouped caption words into timed cues in output seconds and finds the cue or word for a
 * given moment. Building takes two passes: the first cases, maps and filters the words of each
 * run, and the second sets cue ends and screen rows once the surviving neighbours are known.
 * Lookups treat a cue as running from its start up to but not including its end, and rely on cues
 * ascending by start.
 */
#include "Features/Captions/Engine/CaptionTimeline.h"

#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/TextCase.h"

#include <algorithm>
#include <span>
#include <limits>

std::optional<int> TimedCue::activeWordAt(double t) const {
  if (t < start || t >= end) return std::nullopt;
  std::optional<int> lastStarted;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const TimedWord& w = words[i];
    // A word that has begun but ended is remembered, so with words at 1.0-1.4 and 1.6-2.0 a time
    // of 1.5 gives index 0.
    if (w.start <= t) {
      if (t < w.end) return static_cast<int>(i);
      lastStarted = static_cast<int>(i);
    }
  }
  return lastStarted;
}

QStringList TimedCue::lines() const {
  QStringList result;
  for (const QList<int>& row : rows) {
    QString line;
    for (qsizetype i = 0; i < row.size(); ++i) {
      const TimedWord& w = words[row[i]];
      if (i > 0 && !w.glued) line += u' ';
      line += w.text;
    }
    result.append(line);
  }
  return result;
}

bool CaptionTimeline::isKeptInstant(const CaptionWord& word, const TimeMap& map) {
  // Length is tested on the source times, so a longer word that the map shrinks to nothing does
  // not count as an instant.
  return word.end - word.start <= shortestWord && map.keeps(word.start);
}

CaptionTimeline CaptionTimeline::make(const QList<CaptionWord>& words, const CaptionStyle& style,
                                      const TimeMap& map, Instants instants) {
  const CaptionLayoutRules rules{style.maxWordsPerLine, style.maxCharactersPerLine, style.maxLines, cueGap};
  return make(words, style, map, CaptionGrouper::cueRuns(words, rules), instants);
}

// Each run must hold at least one word and lie within `words`, because its first and last words
// are read unchecked.
CaptionTimeline CaptionTimeline::make(const QList<CaptionWord>& words, const CaptionStyle& style, const TimeMap& map,
                                      const QList<CaptionGrouper::CueRun>& grouped, Instants instants) {
  const CaptionLayoutRules rules{style.maxWordsPerLine, style.maxCharactersPerLine, style.maxLines, cueGap};

  CaptionTimeline timeline;
  timeline.cues.reserve(grouped.size());
  bool startsSentence = true;
  QStringList texts;
  for (const CaptionGrouper::CueRun& run : grouped) {
    const auto cueWords = std::span(words.constData() + run.first, run.count);
    texts.clear();
    for (const CaptionWord& w : cueWords) texts.append(w.text);
    const QStringList cased = TextCases::apply(style.textCase, texts, startsSentence);
    // Decided on the stored text, also for a cue that is dropped below.
    startsSentence = CaptionGrouper::endsSentence(cueWords.back().text);

    TimedCue timed;
    const qsizetype pairs = std::min<qsizetype>(run.count, cased.size());
    timed.words.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
      const CaptionWord& w = cueWords[i];
      const double start = map.output(w.start, TimeMap::Lean::forward);
      const double end = map.output(w.end, TimeMap::Lean::backward);
      // Exactly 0.001 s is still too short. A kept instant gets its start as its end as well.
      if (end - start > shortestWord) timed.words.append({w.id, cased[i], start, end, w.isGlued()});
      else if (instants == Instants::kept && isKeptInstant(w, map))
        timed.words.append({w.id, cased[i], start, start, w.isGlued()});
    }
    if (timed.words.isEmpty()) continue;
    timed.id = cueWords.front().id;
    // The first word with a place decides for the cue, even if that word was dropped above.
    for (const CaptionWord& w : cueWords)
      if (w.place) {
        timed.place = w.place;
        break;
      }
    timeline.cues.append(std::move(timed));
  }

  // A separate pass, because a cue's end depends on the next cue that survived.
  QList<CaptionRowItem> items;
  for (qsizetype i = 0; i < timeline.cues.size(); ++i) {
    TimedCue& cue = timeline.cues[i];
    const double first = cue.words.first().start;
    const double lastEnd = cue.words.last().end;
    const double next = i + 1 < timeline.cues.size() ? timeline.cues[i + 1].words.first().start
                                                     : std::numeric_limits<double>::infinity();
    cue.start = first;
    // A gap under 0.6 s is bridged: a last word ending at 2.0 with the next cue at 2.4 holds until
    // 2.4. The last cue has an infinite gap and is not held.
    const double held = next - lastEnd < holdUnder ? next : lastEnd;
    // A lone word at 1.0-1.1 stays until 1.35, or until 1.2 if the next cue starts there. With the
    // next at 1.02 the 0.05 s minimum wins, so the cues overlap until 1.05.
    cue.end = std::min(std::max(next, first + shortestCue), std::max(held, first + shortestUnheldCue));
    items.clear();
    for (const TimedWord& w : cue.words) items.append({w.text, w.glued});
    // Rows are built from the surviving, cased words, so their indices match `cue.words`.
    cue.rows = CaptionGrouper::rows(items, rules);
  }
  return timeline;
}

std::optional<qsizetype> CaptionTimeline::indexAt(double t) const {
  // Finds the first cue starting after `t`; the one before it is the candidate, so where cues
  // overlap the later one shows.
  const auto it = std::upper_bound(cues.cbegin(), cues.cend(), t,
                                   [](double value, const TimedCue& c) { return value < c.start; });
  if (it == cues.cbegin()) return std::nullopt;
  const qsizetype i = (it - cues.cbegin()) - 1;
  if (t < cues[i].end) return i;
  return std::nullopt;
}

// The pointer refers into `cues` and is valid only while that list is unchanged.
const TimedCue* CaptionTimeline::cueAt(double t) const {
  const auto i = indexAt(t);
  return i ? &cues[*i] : nullptr;
}
