#pragma once

#include "Features/Captions/Engine/CaptionCue.h"

#include <QList>
#include <QRectF>
#include <QStringList>

#include <functional>

// The word chips of one cue wrapped into a text width: one rectangle per
// word, relative to the text area, lines `chipHeight` + 1 apart.
struct CueRowLayout {
  // One string per word: "+" for a glued word, else a space, then its text.
  QStringList key;
  double width = 0;
  QList<QRectF> chips;
  QList<bool> fillers;
  double height = 0;

  static QStringList keyOf(const QList<CaptionWord>& words);
  // Wraps with the word font's widths.
  static CueRowLayout make(const CaptionCue& cue, double width);
  // Wraps with given text widths and chip height (tests inject both).
  static CueRowLayout make(const CaptionCue& cue, double width, const std::function<double(const QString&)>& textWidth,
                           double chipHeight);

  bool operator==(const CueRowLayout&) const = default;
};
