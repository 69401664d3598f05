// The subtitle writers, fed with fuzzed word texts and times through the
// caption timeline the export uses. Every file must read back with ffmpeg's
// subtitle readers as written: SubRip and WebVTT one event per caption, at its
// times, showing its rows as typed; ASS one event per written dialogue line.
#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionPreset.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Export/SubtitleWriter.h"
#include "FuzzTarget.h"
#include "Support/SubtitleReadBack.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

QString written(const QString& folder, const QString& name, const QString& text) {
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) Fuzz::fail(__FILE__, __LINE__, "cannot write " + path);
  return path;
}

qint64 centiseconds(double seconds) { return seconds > 0 ? std::llround(seconds * 100) : 0; }

QString describe(const TimedCue& cue) {
  return QStringLiteral("%1 --> %2 \"%3\"").arg(cue.start).arg(cue.end).arg(cue.lines().join(u'|'));
}

}  // namespace

TESSIK_FUZZ_TARGET(Subtitles) {
  Fuzz::Input input(data);
  const QList<CaptionPreset>& presets = CaptionPreset::builtIn();
  const CaptionStyle style = presets[input.byte() % presets.size()].style;
  const QSizeF size(input.within(16, 3840), input.within(16, 3840));
  QList<CaptionWord> words;
  // Under ten hours: ffmpeg's ASS events, which the files are read back into, end there.
  double at = input.within(0, 30000);
  const int count = 1 + input.byte() % 16;
  for (int i = 0; i < count && !input.empty(); ++i) {
    CaptionWord word;
    at += input.within(0, 4);
    word.start = at;
    word.end = at + input.within(0, 3);
    const quint8 flags = input.byte();
    if (flags & 1) word.glued = true;
    if (flags & 2) word.breakAfter = CaptionWord::Break::split;
    word.text = input.text(24);
    words.append(word);
  }
  if (words.isEmpty()) return;
  const double duration = words.last().end + 1;
  const CaptionTimeline timeline = CaptionTimeline::make(words, style, TimeMap(duration, {{0, duration}}));
  if (timeline.cues.isEmpty()) return;

  // What a SubRip or WebVTT cue can show of a caption: its rows with line breaks
  // inside words as spaces and no white space at their ends, blank rows left
  // out, and nothing for a blank caption.
  QList<QStringList> shown;
  QList<const TimedCue*> cues;
  for (const TimedCue& cue : timeline.cues) {
    QStringList lines;
    for (QString line : cue.lines()) {
      line = line.replace(u'\n', u' ').replace(u'\r', u' ').trimmed();
      if (!line.isEmpty()) lines.append(line);
    }
    if (lines.isEmpty()) continue;
    shown.append(lines);
    cues.append(&cue);
  }
  QTemporaryDir folder;
  const QString ass = SubtitleWriter::ass(timeline, style, size);
  const QString assFile = written(folder.path(), "captions.ass", ass);
  // Without a caption to show, a SubRip file is empty, which ffmpeg takes for no subtitle file at all.
  if (cues.isEmpty()) {
    const SubtitleReadBack::Reading reading = SubtitleReadBack::read({assFile}, folder.path());
    FUZZ_CHECK(reading.ok, "ffmpeg refused the ASS file: " + reading.errors);
    return;
  }
  const QStringList files{written(folder.path(), "captions.srt", SubtitleWriter::srt(timeline)),
                          written(folder.path(), "captions.vtt", SubtitleWriter::vtt(timeline)), assFile};
  const SubtitleReadBack::Reading reading = SubtitleReadBack::read(files, folder.path());
  FUZZ_CHECK(reading.ok, "ffmpeg refused a written file: " + reading.errors);
  FUZZ_CHECK(reading.events.size() == 3, "not every file read back");

  for (int f = 0; f < 2; ++f) {
    const QList<SubtitleReadBack::Event>& events = reading.events[f];
    const QString name = f == 0 ? QStringLiteral("SubRip") : QStringLiteral("WebVTT");
    FUZZ_CHECK(events.size() == cues.size(),
               QStringLiteral("%1: %2 events for %3 captions in\n%4")
                   .arg(name)
                   .arg(events.size())
                   .arg(cues.size())
                   .arg(f == 0 ? SubtitleWriter::srt(timeline) : SubtitleWriter::vtt(timeline)));
    for (qsizetype i = 0; i < events.size(); ++i) {
      const TimedCue& cue = *cues[i];
      const SubtitleReadBack::Event& event = events[i];
      FUZZ_CHECK(std::abs(event.start - centiseconds(cue.start)) <= 1 && std::abs(event.end - centiseconds(cue.end)) <= 1,
                 name + QStringLiteral(": read %1 --> %2 cs for ").arg(event.start).arg(event.end) + describe(cue));
      QString typed = shown[i].join(u'\n');
      // A WebVTT cue's text cannot hold its time arrow.
      if (f == 1) typed.replace(QStringLiteral("-->"), QStringLiteral("\u2192"));
      FUZZ_CHECK(event.text == typed, name + ": shows \"" + event.text + "\" for " + describe(cue));
    }
  }
  qsizetype dialogues = 0;
  for (const QString& line : ass.split(u'\n'))
    if (line.startsWith(QLatin1String("Dialogue: "))) ++dialogues;
  FUZZ_CHECK(reading.events[2].size() == dialogues,
             QStringLiteral("ASS: %1 events for %2 dialogue lines").arg(reading.events[2].size()).arg(dialogues));
}
