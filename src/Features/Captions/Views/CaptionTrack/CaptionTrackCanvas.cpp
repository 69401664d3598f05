/*
 * Turns a project's derived cues into the blocks the strip draws, and turns a drag in output
 * seconds into edits of the project's words in source seconds. A gesture runs begin, any number of
 * retime calls, then end; retime does nothing without a captured base.
 */
#include "Features/Captions/Views/CaptionTrack/CaptionTrackCanvas.h"

#include "Features/Captions/Engine/CaptionEdits.h"

#include <QHash>

#include <algorithm>

namespace CaptionTrackCanvas {

QList<CaptionTrackBlock> blocks(const CaptionDerived& derived) {
  QHash<QUuid, QString> texts;
  texts.reserve(derived.cues.size());
  // If several cues share an id, the first one's text is used.
  for (const CaptionCue& cue : derived.cues)
    if (!texts.contains(cue.id())) texts.insert(cue.id(), cue.text());
  QList<CaptionTrackBlock> out;
  out.reserve(derived.timeline.cues.size());
  for (const TimedCue& cue : derived.timeline.cues) {
    CaptionTrackBlock b;
    b.id = cue.id;
    b.start = cue.start;
    // A cue without words has no spoken end, so its timed end serves for both.
    b.end = cue.words.isEmpty() ? cue.end : cue.words.last().end;
    b.shown = cue.end;
    const auto text = texts.constFind(cue.id);
    b.text = text != texts.constEnd() ? *text : cue.lines().join(QLatin1Char(' '));
    b.placed = cue.place.has_value();
    out.append(std::move(b));
  }
  return out;
}

double duration(const TimeMap& map) {
  double sum = 0;
  for (const TimeRange& segment : map.segments) sum += std::max(0.0, segment.end - segment.start);
  return sum;
}

bool Coordinator::begin(CaptionProject& project, const QUuid& id) {
  for (const CaptionCue& cue : project.derived().cues)
    if (cue.id() == id) {
      base_ = Base{cue, project.draft().words};
      ++session_;
      return true;
    }
  return false;
}

void Coordinator::retime(CaptionProject& project, double start, double end) const {
  if (!base_) return;
  const TimeMap& map = project.derived().map;
  // The limit is in source seconds: the media's duration or, without media, the source time of the
  // output's end.
  const double limit = project.media() ? project.media()->duration : map.source(duration(map));
  project.edit(QStringLiteral("Change Timing"), QStringLiteral("track-%1").arg(session_), [&](CaptionDraft& d) {
    d.words = base_->words;
    CaptionEdits::retime(base_->cue, map.source(start), map.source(end), d.words, limit);
  });
}

}
