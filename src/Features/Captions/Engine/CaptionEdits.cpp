/*
 * Edits a document's word list in place: removing fillers, and retyping, splitting, merging,
 * moving and retiming cues. Cues are only derived from the list, so an edit finds its cue by the
 * ids of the cue's first and last words and records the wanted grouping in the words' breakAfter
 * markers. A cue passed in is a snapshot, so derive the cues again after an edit. setText and
 * retime leave the list alone when those ids are gone.
 */
#include "Features/Captions/Engine/CaptionEdits.h"

#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/CaptionText.h"

#include <QRegularExpression>

#include <algorithm>

namespace CaptionEdits {

namespace {

qsizetype indexOf(const QList<CaptionWord>& words, const QUuid& id) {
  for (qsizetype i = 0; i < words.size(); ++i)
    if (words[i].id == id) return i;
  return -1;
}

// First and last word of the cue in the list, or {-1, -1}.
std::pair<qsizetype, qsizetype> span(const QList<CaptionWord>& words, const CaptionCue& cue) {
  if (cue.words.isEmpty()) return {-1, -1};
  const qsizetype first = indexOf(words, cue.words.first().id);
  const qsizetype last = indexOf(words, cue.words.last().id);
  // Each failure gives the same {-1, -1}, so callers need to test only the first index.
  if (first < 0 || last < 0 || last < first) return {-1, -1};
  return {first, last};
}

bool isPunctuationOrSpace(QStringView character) {
  const char32_t c = CaptionText::firstScalar(character);
  return QChar::isPunct(c) || QChar::isSpace(c);
}

// Steps by character rather than by UTF-16 unit. Text made only of punctuation and spaces ends up
// empty.
QString trimmedOfPunctuation(const QString& text, bool front, bool back) {
  qsizetype from = 0, to = text.size();
  if (back) {
    while (to > from) {
      const QStringView last = CaptionText::lastCharacter(QStringView(text).first(to));
      if (!isPunctuationOrSpace(last)) break;
      to -= last.size();
    }
  }
  if (front) {
    while (from < to) {
      QStringView first;
      CaptionText::forEachCharacter(QStringView(text).sliced(from, to - from), [&](QStringView c) {
        first = c;
        return false;
      });
      if (!isPunctuationOrSpace(first)) break;
      from += first.size();
    }
  }
  return text.mid(from, to - from);
}

QStringView firstCharacter(const QString& text) {
  QStringView first;
  CaptionText::forEachCharacter(text, [&](QStringView c) {
    first = c;
    return false;
  });
  return first;
}

bool startsUpper(const QString& text) {
  const QStringView c = firstCharacter(text);
  return !c.isEmpty() && QChar::isUpper(CaptionText::firstScalar(c));
}

// Fixes the run as one cue for the next grouping. Markers already set are kept, and last must be a
// valid index.
void pin(QList<CaptionWord>& words, qsizetype first, qsizetype last) {
  for (qsizetype i = first; i < last; ++i)
    if (!words[i].breakAfter) words[i].breakAfter = CaptionWord::Break::join;
  if (!words[last].breakAfter) words[last].breakAfter = CaptionWord::Break::split;
  if (first > 0 && !words[first - 1].breakAfter) words[first - 1].breakAfter = CaptionWord::Break::split;
}

}  // namespace

// Lower case and without punctuation, because isFiller looks words up in that form.
const QSet<QString>& fillers() {
  static const QSet<QString> set{"um", "umm", "uh", "uhh", "uhm", "erm", "er",
                                 "ah", "ahh", "hmm", "hm", "mm", "mhm", "eh"};
  return set;
}

bool isFiller(const CaptionWord& word) {
  QString letters;
  CaptionText::forEachCharacter(word.text, [&](QStringView c) {
    if (QChar::isLetter(CaptionText::firstScalar(c))) letters += c;
    return true;
  });
  // Two or more letters, all capitals, are taken for an abbreviation: "ER" stays, while "Er," is
  // looked up as "er" and counts as a filler.
  if (CaptionText::characterCount(letters) >= 2 && letters == letters.toUpper()) return false;
  return fillers().contains(trimmedOfPunctuation(word.text.toLower(), true, true));
}

int fillerCount(const QList<CaptionWord>& words) {
  return static_cast<int>(std::count_if(words.cbegin(), words.cend(), isFiller));
}

QList<TimeRange> removeFillers(QList<CaptionWord>& words) {
  QList<CaptionWord> kept;
  kept.reserve(words.size());
  QList<TimeRange> removed;
  bool capitalizeNext = false;
  for (const CaptionWord& w : std::as_const(words)) {
    if (isFiller(w)) {
      removed.append({w.start, w.end});
      // "Um, we left" becomes "We left". The flag survives a run of fillers and is cleared by the
      // next kept word.
      if ((kept.isEmpty() || CaptionGrouper::endsSentence(kept.last().text)) && startsUpper(w.text))
        capitalizeNext = true;
      // "left, uh." becomes "left.": the sentence end moves to the kept word and replaces its
      // comma.
      if (!kept.isEmpty() && CaptionGrouper::endsSentence(w.text) && !CaptionGrouper::endsSentence(kept.last().text)) {
        // Only the end is replaced: an opening quote or bracket of the kept word stays.
        CaptionWord& last = kept.last();
        last.text = trimmedOfPunctuation(last.text, false, true) + CaptionText::lastCharacter(w.text).toString();
      }
      // The cue end that the filler carried would otherwise be lost with it.
      if (w.breakAfter == CaptionWord::Break::split && !kept.isEmpty())
        kept.last().breakAfter = CaptionWord::Break::split;
      continue;
    }
    CaptionWord word = w;
    if (capitalizeNext) {
      const QStringView c = firstCharacter(word.text);
      if (!c.isEmpty() && QChar::isLower(CaptionText::firstScalar(c)))
        word.text = c.toString().toUpper() + word.text.mid(c.size());
    }
    capitalizeNext = false;
    kept.append(std::move(word));
  }
  words = std::move(kept);
  return removed;
}

// Blank text removes the words, an unspaced cue is matched piece by piece, an equal word count
// keeps ids and times, and a different count shares out the cue's time by word length. Unless the
// cue is deleted, its place and markers are then set the same way for each path.
void setText(const QString& rawText, const CaptionCue& cue, QList<CaptionWord>& words) {
  const auto [first, last] = span(words, cue);
  if (first < 0) return;
  const QString text = CaptionText::normalized(rawText);
  // Every Unicode white-space character separates words (no-break and ideographic spaces too).
  static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList tokens = text.split(whitespace, Qt::SkipEmptyParts);
  const QList<CaptionWord> old = words.mid(first, last - first + 1);
  const std::optional<CaptionWord::Break> oldLastBreak = old.last().breakAfter;

  QList<CaptionWord> replacement;
  if (tokens.isEmpty()) {
  } else if (cue.isUnspaced()) {
    replacement = unspacedEdit(old, text);
  } else if (tokens.size() == old.size()) {
    replacement = old;
    for (qsizetype i = 0; i < tokens.size(); ++i) replacement[i].text = tokens[i];
  } else {
    const double start = old.first().start;
    // Allows at least 0.05 s per word, so the last word may end later than the old cue did.
    const double length = std::max(old.last().end - start, 0.05 * tokens.size());
    QList<double> weights;
    double total = 0;
    for (const QString& t : tokens) {
      // The added 1.5 gives short words a fairer share: "a" and "hello" weigh 2.5 and 6.5, so 1.8
      // s is divided into 0.5 s and 1.3 s.
      weights.append(std::max(CaptionText::characterCount(t), 1) + 1.5);
      total += weights.last();
    }
    double at = start;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
      CaptionWord w;
      if (i == 0) w.id = old.first().id;
      w.text = tokens[i];
      w.start = at;
      // The last end is set directly, so rounding in the sums can't move it off the cue's end.
      at = i + 1 == tokens.size() ? start + length : at + length * weights[i] / total;
      w.end = at;
      replacement.append(w);
    }
  }

  if (!replacement.isEmpty()) {
    const std::optional<CaptionPlace> place = cue.place();
    for (qsizetype i = 0; i < replacement.size(); ++i) {
      replacement[i].place = i == 0 ? place : std::nullopt;
      replacement[i].breakAfter = CaptionWord::Break::join;
    }
    replacement.last().breakAfter = oldLastBreak.value_or(CaptionWord::Break::split);
    if (first > 0 && !words[first - 1].breakAfter) words[first - 1].breakAfter = CaptionWord::Break::split;
  } else if (first > 0 && oldLastBreak == CaptionWord::Break::split) {
    // The deleted cue's end passes to the word before, so the boundary survives.
    words[first - 1].breakAfter = CaptionWord::Break::split;
  }
  words.remove(first, last - first + 1);
  for (qsizetype i = 0; i < replacement.size(); ++i) words.insert(first + i, replacement[i]);
}

// Keeps the old words that still match at the start and end of the text, with their ids and times,
// and puts a changed middle into one word. For "ab", "cd" and "ef" glued together, the text
// "abXef" keeps "ab" and "ef", while "X" takes over the id and times of "cd".
QList<CaptionWord> unspacedEdit(const QList<CaptionWord>& old, const QString& text) {
  QString rest = text.trimmed();
  QList<CaptionWord> head;
  qsizetype taken = 0;
  for (; taken < old.size(); ++taken) {
    const CaptionWord& w = old[taken];
    const QString piece = (!head.isEmpty() && !w.isGlued() ? QStringLiteral(" ") : QString()) + w.text;
    if (!rest.startsWith(piece)) break;
    rest.remove(0, piece.size());
    head.append(w);
  }
  QList<CaptionWord> tail;
  for (qsizetype i = old.size() - 1; i >= taken; --i) {
    const CaptionWord& w = old[i];
    if (!rest.endsWith(w.text)) break;
    rest.chop(w.text.size());
    tail.prepend(w);
    // An unglued word needs a space before it. If the text has something else there, the word has
    // merged with what precedes it and goes back into rest.
    if (!w.isGlued()) {
      if (rest.isEmpty()) {
      } else if (rest.endsWith(u' ')) {
        rest.chop(1);
      } else {
        rest += w.text;
        tail.removeFirst();
        break;
      }
    }
  }
  const qsizetype betweenFrom = head.size();
  const qsizetype betweenTo = old.size() - tail.size();  // exclusive
  const QString mid = rest.trimmed();
  const bool restStartsWithSpace = rest.startsWith(u' ') || (!rest.isEmpty() && rest[0].isSpace());

  QList<CaptionWord> result = head;
  if (!mid.isEmpty() && betweenTo > betweenFrom) {
    CaptionWord w;
    w.id = old[betweenFrom].id;
    w.start = old[betweenFrom].start;
    w.end = old[betweenTo - 1].end;
    w.text = mid;
    if (!restStartsWithSpace && !head.isEmpty()) w.glued = true;
    result.append(w);
  } else if (!mid.isEmpty()) {
    // Text was only inserted, with no old word to give it a time, so it extends a neighbour:
    // "abXcd" typed over "ab" and a glued "cd" gives "abX" and "cd".
    if (!result.isEmpty()) {
      result.last().text += (restStartsWithSpace ? QStringLiteral(" ") : QString()) + mid;
    } else if (!tail.isEmpty()) {
      tail.first().text = mid + (tail.first().isGlued() ? QString() : QStringLiteral(" ")) + tail.first().text;
    }
  }
  result += tail;
  if (!old.isEmpty() && !result.isEmpty()) {
    // The first word may now be a different one, but the cue's id and the first word's glued flag
    // must not change.
    result.first().id = old.first().id;
    result.first().glued = old.first().glued;
  }
  return result;
}

void deleteWord(const QUuid& id, const CaptionCue& cue, QList<CaptionWord>& words) {
  const qsizetype at = indexOf(words, id);
  if (at < 0) return;
  const CaptionWord word = words[at];
  if (word.breakAfter == CaptionWord::Break::split && at > 0) words[at - 1].breakAfter = CaptionWord::Break::split;
  const bool endsCue = !cue.words.isEmpty() && cue.words.last().id == id;
  if (word.place && !endsCue && at + 1 < words.size() && !words[at + 1].place) words[at + 1].place = word.place;
  words.removeAt(at);
}

void split(const QUuid& before, QList<CaptionWord>& words, const CaptionCue& cue) {
  const qsizetype at = indexOf(words, before);
  if (at <= 0) return;
  const auto [first, last] = span(words, cue);
  // Pins the rest of the cue, so that the new boundary is the only change to it; existing markers
  // stay.
  if (first >= 0)
    for (qsizetype i = first; i < last; ++i)
      if (!words[i].breakAfter) words[i].breakAfter = CaptionWord::Break::join;
  words[at - 1].breakAfter = CaptionWord::Break::split;
  // place() looks only at its own cue's words, so the new cue needs a copy to stay where it was.
  if (!words[at].place) words[at].place = cue.place();
  if (last >= 0 && !words[last].breakAfter) words[last].breakAfter = CaptionWord::Break::split;
}

// Expects next to follow cue directly. The first loop includes cue's last word, whose split would
// otherwise still part the two, while a marker on next's last word is kept.
void merge(const CaptionCue& cue, const CaptionCue& next, QList<CaptionWord>& words) {
  const auto [first, firstLast] = span(words, cue);
  const auto [nextFirst, nextLast] = span(words, next);
  if (first >= 0)
    for (qsizetype i = first; i <= firstLast; ++i) words[i].breakAfter = CaptionWord::Break::join;
  if (nextFirst >= 0) {
    for (qsizetype i = nextFirst; i < nextLast; ++i) words[i].breakAfter = CaptionWord::Break::join;
    if (!words[nextLast].breakAfter) words[nextLast].breakAfter = CaptionWord::Break::split;
  }
}

// The clamp loses information: 0.9 moved by 0.1 and back again ends at 0.85.
void shiftPlaces(double dx, double dy, QList<CaptionWord>& words) {
  const auto clamp = [](double v) { return std::min(std::max(v, 0.05), 0.95); };
  for (CaptionWord& w : words)
    if (w.place) w.place = CaptionPlace{clamp(w.place->x + dx), clamp(w.place->y + dy)};
}

void retime(const CaptionCue& cue, double start, double end, QList<CaptionWord>& words, double duration) {
  const auto [first, last] = span(words, cue);
  if (first < 0) return;
  // The cue may reach into the neighbouring words, up to 0.05 s from their far ends.
  const double lower = first > 0 ? words[first - 1].start + 0.05 : 0;
  const double upper = last + 1 < words.size() ? words[last + 1].end - 0.05 : duration;
  const double newStart = std::min(std::max(start, lower), upper - 0.1);
  const double newEnd = std::max(std::min(end, upper), newStart + 0.1);
  const double oldStart = words[first].start;
  const double oldEnd = words[last].end;
  const double scale = (newEnd - newStart) / std::max(oldEnd - oldStart, 0.001);
  for (qsizetype i = first; i <= last; ++i) {
    words[i].start = (words[i].start - oldStart) * scale + newStart;
    words[i].end = (words[i].end - oldStart) * scale + newStart;
  }
  // This only trims an overlap; a neighbour is not stretched to close a gap.
  if (first > 0) words[first - 1].end = std::min(words[first - 1].end, newStart);
  if (last + 1 < words.size()) words[last + 1].start = std::max(words[last + 1].start, newEnd);
  // Without markers, a changed pause could make the next grouping cut the cue differently.
  pin(words, first, last);
}

// Searches each cue's joined text, so a match may span words but not cues. "aa" is counted once in
// "aaa".
int matches(const QString& query, const QList<CaptionCue>& cues, bool caseSensitive) {
  if (query.isEmpty()) return 0;
  // Full case folding: upper-casing first expands letters such as "ß" to "SS",
  // which folding alone keeps as one letter.
  auto fold = [caseSensitive](const QString& s) { return caseSensitive ? s : s.toUpper().toCaseFolded(); };
  const QString needle = fold(query);
  int count = 0;
  for (const CaptionCue& cue : cues) {
    const QString text = fold(cue.text());
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size())) ++count;
  }
  return count;
}

}  // namespace CaptionEdits
