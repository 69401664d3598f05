#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One spoken word of a transcript, in seconds on the media's time line.
struct WhisperWord {
  QString text;
  double start = 0;
  double end = 0;
  // Written straight after the previous word (languages without spaces only).
  bool glued = false;

  bool operator==(const WhisperWord&) const = default;
};

struct WhisperResult {
  QString language;  // the recogniser's, "en" when the transcript has none
  QList<WhisperWord> words;

  bool operator==(const WhisperResult&) const = default;
};

namespace WhisperRunner {

// Reads whisper-cli's full JSON transcript ("-ojf") into words: non-speech
// segments dropped, tokens merged into words, starts from the DTW times, all
// times made monotonic. Throws TranscriptionFailure(unreadable) when the
// repaired bytes are not such a transcript.
WhisperResult parse(const QByteArray& bytes);

// The bytes as valid UTF-8 (invalid sequences become U+FFFD), with raw control
// characters inside JSON strings turned into spaces.
QByteArray sanitized(const QByteArray& bytes);

// The same words with starts at least 0.01 s apart, no word overlapping the
// next, every word at least 0.01 s long and the last at least 0.05 s.
QList<WhisperWord> ordered(QList<WhisperWord> words);

}
