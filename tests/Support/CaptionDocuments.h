#pragma once

// Caption documents built in memory for the editor views' tests.

#include "Features/Captions/Engine/CaptionProject.h"
#include "Support/Sandbox.h"

#include <QStringList>
#include <QUndoStack>

#include <memory>

namespace TestSupport {

// A transcribed document over media of `duration` seconds: each line of
// `lines` becomes one cue (its last word ends it), words `step` seconds apart,
// lines separated by `gap`. Its clock is `now`, which the test moves.
struct CaptionDocument {
  Sandbox sandbox;
  double now = 1000;
  QUndoStack stack;
  std::unique_ptr<CaptionProject> project;

  explicit CaptionDocument(const QStringList& lines, double duration = 30, double step = 0.4, double gap = 0.6,
                           bool audio = true) {
    project = std::make_unique<CaptionProject>(sandbox.file("clip.mp4"), CaptionStyle(), TranscriptionOptions());
    project->clock = [this] { return now; };
    CaptionDraft draft;
    double t = 0.5;
    for (const QString& line : lines) {
      const QStringList words = line.split(' ', Qt::SkipEmptyParts);
      for (int i = 0; i < words.size(); ++i) {
        CaptionWord w;
        w.text = words[i];
        w.start = t;
        w.end = t + step * 0.8;
        w.breakAfter = i + 1 == words.size() ? CaptionWord::Break::split : CaptionWord::Break::join;
        draft.words.append(w);
        t += step;
      }
      t += gap;
    }
    draft.transcribed = true;
    project->replace(draft, false, QStringLiteral("Transcribe"));
    CaptionMedia media;
    media.source = media.playable = sandbox.file("clip.mp4");
    media.duration = duration;
    media.hasVideo = true;
    media.hasAudio = audio;
    media.size = {1920, 1080};
    project->setMedia(media);
    project->setUndoStack(&stack);
  }

  const CaptionDraft& draft() const { return project->draft(); }
};

}
