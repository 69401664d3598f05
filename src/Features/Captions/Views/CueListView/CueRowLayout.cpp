/*
 * Greedy left-to-right wrapping of a cue's words, giving one chip rectangle and one filler flag
 * per word in word order, so one index serves both lists. The width and key stored with them
 * record what the wrap was made from.
 */
#include "Features/Captions/Views/CueListView/CueRowLayout.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Views/CueListView/CueStyle.h"

QStringList CueRowLayout::keyOf(const QList<CaptionWord>& words) {
  QStringList key;
  key.reserve(words.size());
  for (const CaptionWord& w : words) key.append((w.isGlued() ? QStringLiteral("+") : QStringLiteral(" ")) + w.text);
  return key;
}

CueRowLayout CueRowLayout::make(const CaptionCue& cue, double width) {
  return make(cue, width, &CueStyle::width, CueStyle::chipHeight());
}

CueRowLayout CueRowLayout::make(const CaptionCue& cue, double width,
                                const std::function<double(const QString&)>& textWidth, double chipHeight) {
  CueRowLayout layout;
  layout.width = width;
  layout.key = keyOf(cue.words);
  double x = 0, y = 0;
  for (qsizetype i = 0; i < cue.words.size(); ++i) {
    const CaptionWord& word = cue.words[i];
    const double w = textWidth(word.text) + 4;
    // A glued word overlaps the previous chip by 2 pt, except at a line start.
    const double gap = i > 0 && word.isGlued() ? -2 : 0;
    // With width 100, x 60 and w 42, a glued word ends at exactly 100 and stays, while an unglued
    // one reaches 102 and wraps. Testing x > 0 keeps an overlong word from leaving an empty line
    // above it.
    if (x > 0 && x + w + gap > width) {
      y += chipHeight + 1;
      x = 0;
    } else if (x > 0) {
      x += gap;
    }
    layout.chips.append(QRectF(x, y, w, chipHeight));
    layout.fillers.append(CaptionEdits::isFiller(word));
    x += w;
  }
  // A cue without words is still one chip high.
  layout.height = y + chipHeight;
  return layout;
}
