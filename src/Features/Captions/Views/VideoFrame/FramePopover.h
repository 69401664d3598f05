#pragma once

#include <QPointer>
#include <QWidget>

class CaptionProject;
class CoalescedRefresh;
class ControlRow;
class FramePad;
class SegmentedSwitch;
class TessikSelect;
class TessikSlider;

// The frame popover's content: the output shape, the crop position on a
// small picture of the video, the zoom, and the safe-zone guide of a
// vertical output. Each change is one named edit of the document.
class FramePopover : public QWidget {
  Q_OBJECT

public:
  static constexpr int width = 340;

  explicit FramePopover(CaptionProject* project, QWidget* parent = nullptr);

  // Reads the document again (it also does so on its own after each change).
  void refresh();

  SegmentedSwitch* shapes() const { return shapes_; }
  FramePad* pad() const { return pad_; }
  TessikSlider* zoom() const { return zoom_; }
  TessikSelect* guides() const { return guides_; }
  ControlRow* guidesRow() const { return guidesRow_; }

private:
  QPointer<CaptionProject> project_;
  CoalescedRefresh* refresh_;
  SegmentedSwitch* shapes_;
  FramePad* pad_;
  TessikSlider* zoom_;
  TessikSelect* guides_;
  ControlRow* guidesRow_;
};
