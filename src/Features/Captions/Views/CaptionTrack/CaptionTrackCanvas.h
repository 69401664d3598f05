#pragma once

#include "Features/Captions/Engine/CaptionCue.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"

#include <QList>

#include <optional>

// Between a document and the strip: its blocks, and the retime path of a drag.
namespace CaptionTrackCanvas {

// One block per timed cue, in the timeline's order.
QList<CaptionTrackBlock> blocks(const CaptionDerived& derived);
// The output duration: the summed length of the kept segments.
double duration(const TimeMap& map);

// One retime gesture's state: the cue and the words at the press, and the
// gesture counter that names the undo step's coalescing key.
class Coordinator {
public:
  // May a retime of this cue start? Captures the press-time words.
  bool begin(CaptionProject& project, const QUuid& id);
  // One drag step in output seconds, always from the press-time words, so
  // the result depends only on the latest pointer position.
  void retime(CaptionProject& project, double start, double end) const;
  void end() { base_.reset(); }

  bool active() const { return base_.has_value(); }
  int session() const { return session_; }

private:
  struct Base {
    CaptionCue cue;
    QList<CaptionWord> words;
  };
  std::optional<Base> base_;
  int session_ = 0;
};

}
