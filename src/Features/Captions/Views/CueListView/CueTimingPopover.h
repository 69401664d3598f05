#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class CaptionProject;
class TimingForm;

// The timing form bound to one cue of a document: each nudge is one
// "Change Timing" edit, nudges within 1.2 s of each other one undo step.
// Shows nothing once the cue is gone.
class CueTimingPopover : public QWidget {
  Q_OBJECT

public:
  CueTimingPopover(CaptionProject* project, const QUuid& cueID, QWidget* parent = nullptr);

  TimingForm* form() const { return form_; }
  QSize sizeHint() const override;

private:
  void rebuild();
  void nudge(double startChange, double endChange);

  QPointer<CaptionProject> project_;
  QUuid cueID_;
  TimingForm* form_ = nullptr;
};
