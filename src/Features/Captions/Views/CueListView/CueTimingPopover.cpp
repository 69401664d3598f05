/*
 * Binds a timing form to a cue by id, not by pointer: rebuild and nudge each look the cue up again
 * in the project's derived cues. The constructor and each revisionChanged signal run rebuild,
 * which shows output times, while nudge changes the words' own source times.
 */
#include "Features/Captions/Views/CueListView/CueTimingPopover.h"

#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/TranscriptPanel/TimingForm.h"

#include <QVBoxLayout>

namespace {

// The result points into the project's derived cues, so use it before they can change; an unknown
// id gives null.
const CaptionCue* findCue(const CaptionProject& project, const QUuid& id) {
  for (const CaptionCue& cue : project.derived().cues)
    if (cue.id() == id) return &cue;
  return nullptr;
}

}

CueTimingPopover::CueTimingPopover(CaptionProject* project, const QUuid& cueID, QWidget* parent)
    : QWidget(parent), project_(project), cueID_(cueID) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (project) connect(project, &CaptionProject::revisionChanged, this, &CueTimingPopover::rebuild);
  rebuild();
}

QSize CueTimingPopover::sizeHint() const { return form_ && form_->isVisible() ? form_->sizeHint() : QSize(1, 1); }

void CueTimingPopover::rebuild() {
  const CaptionCue* cue = project_ ? findCue(*project_, cueID_) : nullptr;
  if (!cue) {
    if (form_) form_->hide();
    updateGeometry();
    return;
  }
  const TimeMap& map = project_->derived().map;
  // first() and last() need a cue with at least one word.
  const double start = map.output(cue->words.first().start, TimeMap::Lean::forward);
  const double end = map.output(cue->words.last().end, TimeMap::Lean::backward);
  // The form is created once and then reused, so a revision during a nudge does not destroy the
  // form that is calling.
  if (!form_) {
    form_ = new TimingForm(start, end, [this](double ds, double de) { nudge(ds, de); }, this);
    layout()->addWidget(form_);
  } else {
    form_->setTimes(start, end);
    form_->show();
  }
  updateGeometry();
}

void CueTimingPopover::nudge(double startChange, double endChange) {
  if (!project_) return;
  const CaptionCue* found = findCue(*project_, cueID_);
  if (!found) return;
  // A copy keeps the old times steady while the edit rewrites the words.
  const CaptionCue cue = *found;
  // Without media the limit is one past the cue's end: an end of 12.5 gives 13.5.
  const double limit = project_->media() ? project_->media()->duration : cue.words.last().end + 1;
  const QString key = QStringLiteral("timing-") + cueID_.toString(QUuid::WithoutBraces).toUpper();
  project_->edit(QStringLiteral("Change Timing"), key, [&](CaptionDraft& d) {
    CaptionEdits::retime(cue, cue.words.first().start + startChange, cue.words.last().end + endChange, d.words, limit);
  });
}
