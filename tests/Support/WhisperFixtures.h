#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class HelperFolder;

// Transcripts and a stand-in whisper-cli that write exactly what whisper.cpp's
// command-line program writes: its "-ojf" JSON layout, its progress lines on
// the error stream and its segment lines on the output stream.
namespace WhisperFixtures {

struct Token {
  QByteArray text;      // raw bytes as the recogniser wrote them (may be a partial character)
  int from = -1;        // milliseconds; -1 writes no timestamps or offsets
  int to = -1;
  double p = 0.9;
  double dtw = -1;      // hundredths of a second; -1 when not computed
};

struct Segment {
  int from = 0;  // milliseconds
  int to = 0;
  QByteArray text;
  QList<Token> tokens;
};

// A whole transcript file in whisper-cli's layout.
QByteArray transcript(const QList<Segment>& segments, const QString& language = "en");

// "HH:MM:SS.mmm" (or with a comma, as in the JSON "timestamps").
QByteArray timestamp(int milliseconds, bool comma = false);

struct Script {
  QByteArray json;           // written to the "-of" base + ".json" on success; empty writes nothing
  QList<int> progress;       // percentages printed as "-pp" does
  QList<Segment> segments;   // printed on the output stream as decoded
  int exitStatus = 0;
  QList<QByteArray> errorLines;  // extra standard-error lines, before exiting
  double sleepSeconds = 0;   // waits before writing the transcript (for cancellation)
  QString argumentsFile;     // when set, every argument is written there, one a line
  bool quiet = false;        // no start-up and timing lines on the error stream
};

// Installs a "whisper-cli" script into the helper folder.
void install(HelperFolder& helpers, const Script& script);

}
