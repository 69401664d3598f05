/*
 * Lets the user turn pause cutting on and off and sums up what the cut does to the length. The
 * switch writes to the store, the project reports the change, and a coalesced refresh() reads the
 * draft back into the row. The spinner and the summary exclude each other: while pauses are being
 * detected no summary is shown. The settings open in a popover that is built on first use.
 */
#include "Features/Captions/Views/CaptionsView/PauseRow.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Fade.h"
#include "Components/Popover.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TessikSwitch.h"
#include "Components/TextView.h"
#include "Core/DisplayFormat.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionsView/PauseSettingsForm.h"

#include <QHBoxLayout>

PauseRow::PauseRow(CaptionProject& project, CaptionStore& store, QWidget* parent)
    : TessikPanel(parent),
      project_(project),
      store_(store),
      switch_(new TessikSwitch(QStringLiteral("Cut pauses"), project.draft().cutPauses)),
      spinner_(new TessikSpinner(Theme::textSecondary, 12)),
      summary_(new TextView({}, TypeStyle::footnote, Theme::textSecondary, {.tabular = true})),
      settings_(new TessikIconButton(IconName::adjustments, 15, 30, QStringLiteral("Pause settings"))),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 4, 0);
  row->setSpacing(10);
  row->addWidget(switch_, 0, Qt::AlignVCenter);
  row->addWidget(new TextView(QStringLiteral("Cut pauses"), TypeStyle::callout, Theme::ink), 0, Qt::AlignVCenter);
  row->addWidget(spinner_, 0, Qt::AlignVCenter);
  row->addWidget(summary_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  row->addWidget(settings_, 0, Qt::AlignVCenter);
  setFixedHeight(40);

  connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
    // refresh() sets the switch from the draft, so a toggle that already agrees with the draft is
    // no user change and must not become an edit.
    if (on != project_.draft().cutPauses) store_.setCutPauses(project_, on);
  });
  connect(settings_, &QAbstractButton::clicked, this, &PauseRow::openSettings);
  for (auto signal : {&CaptionProject::draftChanged, &CaptionProject::revisionChanged,
                      &CaptionProject::detectingPausesChanged, &CaptionProject::mediaChanged})
    connect(&project, signal, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

// The popover is created without a parent, so the row deletes it here. The pointer is null if it
// was never opened or is already gone.
PauseRow::~PauseRow() { delete popover_; }

Popover* PauseRow::settingsPopover() const { return popover_; }

// Segments of 0 to 5 and 7 to 10 seconds keep 5 + 3 = 8 seconds. A segment whose end lies before
// its start counts as zero instead of shortening the sum. The removed time is taken from the map,
// not worked out from the other two.
QString PauseRow::summary(double duration, const TimeMap& map) {
  double kept = 0;
  for (const TimeRange& segment : map.segments) kept += std::max(0.0, segment.end - segment.start);
  return Format::clock(duration) + QStringLiteral(" → ") + Format::clock(kept) + QStringLiteral(" (−") +
         Format::clock(map.removed()) + QStringLiteral(")");
}

QString PauseRow::shownSummary() const { return summary_->isHidden() ? QString() : summary_->text(); }

bool PauseRow::showsSpinner() const { return !spinner_->isHidden(); }

void PauseRow::openSettings() {
  // The same popover is reused on later clicks, and built anew if it has been destroyed in
  // between.
  if (!popover_) popover_ = new Popover(new PauseSettingsForm(project_, store_));
  popover_->open(settings_, Popover::Edge::bottom);
}

void PauseRow::refresh() {
  const CaptionDraft& draft = project_.draft();
  switch_->setOn(draft.cutPauses);
  const bool detecting = project_.detectingPauses();
  spinner_->setVisible(detecting);
  // Media is needed for the duration, so the text is worked out only when all three conditions
  // hold. Otherwise the last text stays in the label as it goes.
  const bool summarises = !detecting && draft.cutPauses && project_.media();
  if (summarises) summary_->setText(summary(project_.media()->duration, project_.derived().map));
  Fade::setShown(summary_, summarises);
}
