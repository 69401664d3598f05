#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionCue.h"

#include <QList>
#include <QSet>
#include <QString>

// Changes to a document's word list. An edit that reshapes a cue pins it with
// cue markers (`join` inside, `split` at its end and before it) so the next
// grouping reproduces it; the cue keeps the id of its first word.
namespace CaptionEdits {

const QSet<QString>& fillers();

bool isFiller(const CaptionWord& word);
int fillerCount(const QList<CaptionWord>& words);
// Removes every filler word, repairing capitals, sentence punctuation and cue
// markers around them; returns the removed words' source ranges in order.
QList<TimeRange> removeFillers(QList<CaptionWord>& words);

// Replaces the words of one cue by the words of `text`; a blank text deletes the cue.
void setText(const QString& text, const CaptionCue& cue, QList<CaptionWord>& words);
// The replacement words for a cue written without spaces.
QList<CaptionWord> unspacedEdit(const QList<CaptionWord>& words, const QString& text);

// Makes the word `before` start a new cue.
void split(const QUuid& before, QList<CaptionWord>& words, const CaptionCue& cue);
void merge(const CaptionCue& cue, const CaptionCue& next, QList<CaptionWord>& words);
// Removes one word of a cue: a cue end it carried moves to the word before, and
// a place it carried passes to the next word unless it ended the cue.
void deleteWord(const QUuid& id, const CaptionCue& cue, QList<CaptionWord>& words);
// Moves every caption's own place, each coordinate kept within 0.05...0.95.
void shiftPlaces(double dx, double dy, QList<CaptionWord>& words);
// New source times for a cue; its words scale with it and its neighbours give way.
void retime(const CaptionCue& cue, double start, double end, QList<CaptionWord>& words, double duration);
// Non-overlapping occurrences of `query` in the cues' texts.
int matches(const QString& query, const QList<CaptionCue>& cues, bool caseSensitive);

}  // namespace CaptionEdits
