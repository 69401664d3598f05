#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Subtitle files read back the way players read them: ffmpeg's subtitle
// readers turn each file into the events libass draws. Used by the writer's
// tests and its fuzz target, so both hold a file to the same reader.
namespace SubtitleReadBack {

struct Event {
  qint64 start = 0;  // centiseconds, as the events carry them
  qint64 end = 0;
  QString text;      // the event's text as libass shows it (see shown())

  bool operator==(const Event&) const = default;
};

struct Reading {
  bool ok = false;   // ffmpeg read every file without an error
  QString errors;    // what ffmpeg said when it did not
  QList<QList<Event>> events;  // per file, in file order
};

// Reads every file with one ffmpeg run and converts each to ASS in folder.
Reading read(const QStringList& files, const QString& folder);

// The text libass shows for an event's text: override blocks drawn as nothing,
// its escapes undone, and a word joiner (a default-ignorable mark) not drawn.
QString shown(const QString& event);

}  // namespace SubtitleReadBack
