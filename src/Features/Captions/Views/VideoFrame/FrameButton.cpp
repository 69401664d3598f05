/*
 * Shows whether the document's framing or guide has an effect, and opens the popover that edits
 * both. Document signals go through a coalesced refresh, which recomputes the active state and
 * repaints just when it flips; the icon painter reads that stored state. A click dismisses an open
 * popover or opens it, building it on first use.
 */
#include "Features/Captions/Views/VideoFrame/FrameButton.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Icon.h"
#include "Components/Popover.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasRules.h"
#include "Features/Captions/Views/VideoFrame/FramePopover.h"

FrameButton::FrameButton(CaptionProject* project, QWidget* parent)
    : TessikIconButtonShell(32, Qt::transparent, QStringLiteral("Crop"),
                            [this](QPainter& painter, const QRectF& rect) {
                              Icon::draw(painter, rect, IconName::frame, 15, active_ ? Theme::brand : Theme::textSecondary);
                            },
                            parent),
      project_(project), refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  connect(this, &QAbstractButton::clicked, this, &FrameButton::toggle);
  if (project)
    for (auto signal : {&CaptionProject::revisionChanged, &CaptionProject::mediaChanged})
      connect(project, signal, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

// The popover is created without a parent, so the button must delete it. If it is already gone,
// the QPointer is null and the delete does nothing.
FrameButton::~FrameButton() { delete popover_; }

bool FrameButton::cuts(const VideoFrame& frame, QSizeF source) { return CaptionCanvasRules::cuts(frame, source); }

bool FrameButton::isActive(const CaptionProject& project) {
  if (!project.media()) return false;
  const VideoFrame frame = project.draft().frame.value_or(VideoFrame());
  // A chosen guide counts only while the project shows guides, so one left in the draft doesn't
  // colour the button on its own.
  return cuts(frame, project.media()->size) || (project.showsGuides() && project.draft().guide != SafeZone::none);
}

void FrameButton::refresh() {
  const bool active = project_ && isActive(*project_);
  if (active == active_) return;
  active_ = active;
  update();
}

void FrameButton::toggle() {
  if (popover_ && popover_->isOpen()) {
    popover_->dismiss();
    return;
  }
  if (!project_) return;
  if (!popover_) popover_ = new Popover(new FramePopover(project_));
  popover_->open(this, Popover::Edge::top);
}
