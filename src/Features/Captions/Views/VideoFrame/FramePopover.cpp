/*
 * Builds a column of controls for shape, position, zoom and guide, and ties them to the document
 * in both directions. A control's callback makes a named change on the project; the project's
 * signals then schedule a coalesced refresh(), which reads the draft and sets the controls again.
 * The document therefore decides what is shown, and project_ is checked before use because it
 * turns null when the project is destroyed.
 */
#include "Features/Captions/Views/VideoFrame/FramePopover.h"

#include "Components/CoalescedRefresh.h"
#include "Components/SegmentedSwitch.h"
#include "Components/TessikSelect.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"
#include "Features/Captions/Views/CaptionPlayer/SafeZoneGuide.h"
#include "Features/Captions/Views/VideoFrame/FrameButton.h"
#include "Features/Captions/Views/VideoFrame/FramePad.h"

#include <QVBoxLayout>

#include <cmath>

FramePopover::FramePopover(CaptionProject* project, QWidget* parent)
    : QWidget(parent), project_(project), refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  std::vector<SegmentOption> shapeOptions;
  for (FrameShape shape : allFrameShapes()) shapeOptions.push_back({toString(shape), label(shape), std::nullopt});
  shapes_ = new SegmentedSwitch(shapeOptions, toString(FrameShape::original), [this](const QVariant& value) {
    // Options carry the shape as a string; if it doesn't convert back to a shape, nothing is
    // edited.
    const auto shape = frameShapeFrom(value.toString());
    if (project_ && shape)
      project_->reframe(QStringLiteral("Change Crop"), std::nullopt, [&](VideoFrame& f) { f.shape = *shape; });
  });
  shapes_->setFillsWidth(true);
  column->addWidget(shapes_);

  pad_ = new FramePad([this](double x, double y) {
    if (!project_ || !project_->media()) return;
    // A drag calls this for each reported pointer position, under the same "position" key, whereas
    // a shape change passes no key.
    project_->reframe(QStringLiteral("Move Video"), QStringLiteral("position"), [&](VideoFrame& f) {
      f.x = x;
      f.y = y;
    });
  });
  column->addSpacing(2);
  column->addWidget(pad_);
  column->addSpacing(2);

  zoom_ = new TessikSlider(
      QStringLiteral("Zoom"), 1, {1, 4}, 0.01,
      [](double zoom) { return QStringLiteral("%1%").arg(std::lround(zoom * 100)); },
      [this](double zoom) {
        if (project_) project_->reframe(QStringLiteral("Zoom Video"), QStringLiteral("zoom"), [&](VideoFrame& f) { f.zoom = zoom; });
      });
  column->addWidget(new ControlRow(QStringLiteral("Zoom"), zoom_));

  std::vector<SelectOption> guideOptions;
  for (SafeZone zone : allSafeZones()) guideOptions.push_back({toString(zone), SafeZoneGuide::label(zone)});
  guides_ = new TessikSelect(QStringLiteral("Guides"), toString(SafeZone::none), guideOptions, false,
                             [this](const QVariant& value) {
                               const auto zone = safeZoneFrom(value.toString());
                               // The guide belongs to the draft and not to its VideoFrame, hence
                               // edit() here where the other controls use reframe().
                               if (project_ && zone)
                                 project_->edit(QStringLiteral("Change Guides"), std::nullopt,
                                                [&](CaptionDraft& d) { d.guide = *zone; });
                             });
  guidesRow_ = new ControlRow(QStringLiteral("Guides"), guides_);
  column->addWidget(guidesRow_);

  if (project)
    for (auto signal : {&CaptionProject::revisionChanged, &CaptionProject::mediaChanged, &CaptionProject::thumbnailChanged})
      connect(project, signal, refresh_, &CoalescedRefresh::schedule);
  // Replaces the initial values given above with the document's own; without a project they stay.
  refresh();
}

void FramePopover::refresh() {
  if (!project_) return;
  const VideoFrame frame = project_->draft().frame.value_or(VideoFrame());
  const QSizeF source = project_->media() ? project_->media()->size : QSizeF(0, 0);
  shapes_->setValue(toString(frame.shape));
  // The pad can be dragged only while the framing cuts into the source, the same test that helps
  // colour the crop button. Without media the source is 0x0, for which the pad takes its 16:9
  // size.
  pad_->setFrame(frame, source, project_->thumbnail(), FrameButton::cuts(frame, source));
  zoom_->setValue(frame.zoom);
  guides_->setValue(toString(project_->draft().guide));
  guidesRow_->setVisible(project_->showsGuides());
  // Must follow the visibility change, since hiding or showing the guides row alters the height
  // needed; the width is fixed.
  adjustSize();
}
