#pragma once

#include "Features/Captions/Engine/CaptionCue.h"

#include <QList>
#include <QString>

// Grouping limits of a document: per-row limits and rows per cue come from the
// style; a pause of at least `gap` seconds always ends a cue.
struct CaptionLayoutRules {
  int maxWordsPerLine = 4;
  int maxCharactersPerLine = 28;
  int maxLines = 2;
  double gap = 0.7;

  bool operator==(const CaptionLayoutRules&) const = default;
};

// One cue word as the row split sees it: its display text (after text case).
struct CaptionRowItem {
  QString text;
  bool glued = false;
};

namespace CaptionGrouper {

inline constexpr char16_t sentenceEnds[] = {u'.', u'?', u'!', u'\u2026', u'\u3002', u'\uFF1F', u'\uFF01'};
inline constexpr char16_t clauseEnds[] = {u',', u';', u':', u'\uFF0C', u'\u3001', u'\uFF1B'};

// Cuts the whole word list into cues, in order; no cue is empty.
QList<CaptionCue> cues(const QList<CaptionWord>& words, const CaptionLayoutRules& rules);

// The same cut as word index runs, for callers that need no copies of the words.
struct CueRun {
  qsizetype first = 0;
  qsizetype count = 0;
  bool operator==(const CueRun&) const = default;
};
QList<CueRun> cueRuns(const QList<CaptionWord>& words, const CaptionLayoutRules& rules);

// One or two rows of item indices that together hold every index once.
QList<QList<int>> rows(const QList<CaptionRowItem>& items, const CaptionLayoutRules& rules);

bool endsSentence(QStringView text);
bool endsClause(QStringView text);

}  // namespace CaptionGrouper
