#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionGrouper.h"
#include "Features/Captions/Engine/CaptionStyle.h"
#include "Features/Captions/Engine/CaptionWord.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// One word as shown: cased text and output-time span.
struct TimedWord {
  QUuid id;
  QString text;
  double start = 0;
  double end = 0;
  bool glued = false;

  bool operator==(const TimedWord&) const = default;
};

// One caption as shown on screen, in output seconds.
struct TimedCue {
  // The first grouped word's id, also when that word itself was cut away.
  QUuid id;
  QList<TimedWord> words;
  // Indices into `words`, one list per screen row.
  QList<QList<int>> rows;
  double start = 0;
  double end = 0;
  std::optional<CaptionPlace> place;

  // The word being spoken at `t`; between words the earlier one.
  std::optional<int> activeWordAt(double t) const;
  // Each row's words joined by one space, none before a glued word.
  QStringList lines() const;

  bool operator==(const TimedCue&) const = default;
};

// The captions of a document in output time, ascending by start.
struct CaptionTimeline {
  QList<TimedCue> cues;

  static constexpr double cueGap = 0.7;
  static constexpr double shortestWord = 0.001;
  static constexpr double holdUnder = 0.6;
  static constexpr double shortestCue = 0.05;
  static constexpr double shortestUnheldCue = 0.35;

  // What becomes of a word without length of its own (start equal to end):
  // dropped as the screen drops every word that lasts no time, or kept at its
  // instant, as subtitle files keep every word of a cue.
  enum class Instants { dropped, kept };

  static CaptionTimeline make(const QList<CaptionWord>& words, const CaptionStyle& style, const TimeMap& map,
                              Instants instants = Instants::dropped);
  // The same, over cue runs already grouped from `words` with the style's limits.
  static CaptionTimeline make(const QList<CaptionWord>& words, const CaptionStyle& style, const TimeMap& map,
                              const QList<CaptionGrouper::CueRun>& runs, Instants instants = Instants::dropped);

  // A word that lasts no time on the source time line, at an instant the map keeps.
  static bool isKeptInstant(const CaptionWord& word, const TimeMap& map);

  // The caption showing at output time `t`: nullptr or an element of `cues`.
  const TimedCue* cueAt(double t) const;
  std::optional<qsizetype> indexAt(double t) const;

  bool operator==(const CaptionTimeline&) const = default;
};
