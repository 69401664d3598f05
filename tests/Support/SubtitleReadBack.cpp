/*
 * Converts a batch of subtitle files to ASS with one ffmpeg process and parses the results into
 * timed events. read() gives each input its own output, so a file keeps its index from the
 * argument list to Reading::events. eventsOf() then splits each output, sending times through
 * centiseconds() and text through shown().
 */
#include "Support/SubtitleReadBack.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace SubtitleReadBack {
namespace {

// "H:MM:SS.cc"
qint64 centiseconds(const QString& stamp) {
  // "0:01:02.50" gives 62 seconds, so 62 * 100 + 50 = 6250. The fraction is read as a whole number
  // and so must have two digits.
  const QStringList parts = stamp.split(u':');
  if (parts.size() != 3) return -1;
  const QStringList seconds = parts[2].split(u'.');
  return ((parts[0].toLongLong() * 60 + parts[1].toLongLong()) * 60 + seconds.value(0).toLongLong()) * 100 +
         seconds.value(1).toLongLong();
}

QList<Event> eventsOf(const QString& ass) {
  QList<Event> events;
  for (QString line : ass.split(u'\n')) {
    line.remove(u'\r');
    if (!line.startsWith(QLatin1String("Dialogue:"))) continue;
    // Text is the tenth field, taken through to the end of the line because it may hold commas
    // itself.
    events.append({centiseconds(line.section(u',', 1, 1)), centiseconds(line.section(u',', 2, 2)),
                   shown(line.section(u',', 9))});
  }
  return events;
}

}  // namespace

Reading read(const QStringList& files, const QString& folder) {
  // With only errors logged, any output on the error stream can count as a failure below.
  QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                        QStringLiteral("-y")};
  for (const QString& file : files) arguments << QStringLiteral("-i") << file;
  QStringList outputs;
  for (qsizetype i = 0; i < files.size(); ++i) {
    outputs.append(QDir(folder).filePath(QStringLiteral("read-back-%1.ass").arg(i)));
    arguments << QStringLiteral("-map") << QStringLiteral("%1:s").arg(i) << QStringLiteral("-f")
              << QStringLiteral("ass") << outputs.back();
  }
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral(TESSIK_REAL_FFMPEG), arguments);
  Reading reading;
  if (!ffmpeg.waitForFinished(30000)) {
    ffmpeg.kill();
    ffmpeg.waitForFinished();
    reading.errors = QStringLiteral("ffmpeg did not finish");
    return reading;
  }
  reading.errors = QString::fromUtf8(ffmpeg.readAllStandardError()).trimmed();
  reading.ok = ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 && reading.errors.isEmpty();
  for (const QString& output : outputs) {
    QFile file(output);
    // An output that can't be opened still adds an empty list, which keeps the later files at
    // their index.
    reading.events.append(file.open(QIODevice::ReadOnly) ? eventsOf(QString::fromUtf8(file.readAll())) : QList<Event>());
    file.remove();
  }
  return reading;
}

QString shown(const QString& event) {
  QString text;
  for (qsizetype i = 0; i < event.size(); ++i) {
    const QChar c = event[i];
    // A brace that is never closed is kept as text; "{\i1}Hi" becomes "Hi".
    if (c == u'{' && event.indexOf(u'}', i) > i) {
      i = event.indexOf(u'}', i);
    } else if (c == u'\\' && i + 1 < event.size() && QStringLiteral("Nnh{}").contains(event[i + 1])) {
      // Taking the escaped character here keeps "\{" from opening an override block.
      const QChar next = event[++i];
      text += next == u'N' ? QChar(u'\n') : next == u'n' ? QChar(u' ') : next == u'h' ? QChar(0xA0) : next;
    } else if (c != QChar(0x2060)) {
      text += c;
    }
  }
  return text;
}

}  // namespace SubtitleReadBack
