#pragma once

#include "Features/Captions/Engine/CaptionDraft.h"

#include <QRandomGenerator>
#include <QStringList>

// Long synthetic transcripts for the benchmarks: timed words drawn from a
// vocabulary by a seeded generator, with a long pause now and then.
namespace BenchSpeech {

// Short spoken words with punctuation and accents.
inline QStringList talk() {
  return {"so",   "we",     "went", "down", "to",    "the",    "river,", "and",
          "café", "really", "it",   "was",  "cold.", "right?", "naïve",  "okay"};
}

// "word0" ... "word<count - 1>".
inline QStringList numbered(int count) {
  QStringList words;
  for (int i = 0; i < count; ++i) words.append(QStringLiteral("word%1").arg(i));
  return words;
}

struct Shape {
  int words = 20000;
  quint32 seed = 11;
  QStringList vocabulary = talk();
  double start = 0;        // the first word's start, s
  double shortest = 0.12;  // a word lasts this plus up to 0.3 s
  double gap = 0.05;       // s between words
  int pauseOneIn = 20;     // about one gap in this many is a 0.9 s pause
  int silenceOneIn = 0;    // about one gap in this many is listed as a detected silence; 0: none
};

struct Speech {
  QList<CaptionWord> words;
  QList<TimeRange> silences;
  double end = 0;  // where a next word would start
};

inline Speech make(const Shape& shape) {
  QRandomGenerator random(shape.seed);
  Speech speech;
  speech.words.reserve(shape.words);
  double t = shape.start;
  for (int i = 0; i < shape.words; ++i) {
    CaptionWord w;
    w.text = shape.vocabulary[random.bounded(int(shape.vocabulary.size()))];
    w.start = t;
    w.end = t + shape.shortest + random.bounded(0.3);
    t = w.end + (random.bounded(shape.pauseOneIn) == 0 ? 0.9 : shape.gap);
    if (shape.silenceOneIn > 0 && random.bounded(shape.silenceOneIn) == 0) speech.silences.append({w.end, t});
    speech.words.append(w);
  }
  speech.end = t;
  return speech;
}

// A transcribed draft of the speech, its silences detected.
inline CaptionDraft draft(const Speech& speech) {
  CaptionDraft d;
  d.words = speech.words;
  d.silences = speech.silences;
  d.transcribed = true;
  return d;
}

}
