#pragma once

// Transcribed words made in memory, for tests and fuzz targets.

#include "Features/Captions/Engine/CaptionWord.h"

#include <QList>
#include <QStringList>

namespace TestSupport {

// One word per text, the first starting at `start`, each `step` seconds after
// the one before and `length` seconds long.
inline QList<CaptionWord> timedWords(const QStringList& texts, double start, double step, double length) {
  QList<CaptionWord> words;
  words.reserve(texts.size());
  for (qsizetype i = 0; i < texts.size(); ++i) {
    CaptionWord word;
    word.text = texts[i];
    word.start = start + i * step;
    word.end = word.start + length;
    words.append(word);
  }
  return words;
}

}  // namespace TestSupport
