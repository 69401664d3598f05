/*
 * Derives a cue's text, spacing and place from its words on demand, caching nothing.
 */
#include "Features/Captions/Engine/CaptionCue.h"

QString CaptionCue::text() const {
  QString result;
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (i > 0 && !words[i].isGlued()) result += u' ';
    result += words[i].text;
  }
  return result;
}

bool CaptionCue::isUnspaced() const {
  // Starts at 1, as the first word has no neighbour before it inside the cue.
  for (qsizetype i = 1; i < words.size(); ++i)
    if (words[i].isGlued()) return true;
  return false;
}

std::optional<CaptionPlace> CaptionCue::place() const {
  for (const CaptionWord& w : words)
    if (w.place) return w.place;
  return std::nullopt;
}
