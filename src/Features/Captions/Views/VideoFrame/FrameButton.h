#pragma once

#include "Components/Popover.h"
#include "Components/TessikIconButton.h"

#include <QPointer>

class CaptionProject;
class CoalescedRefresh;
struct VideoFrame;

// The crop button of the transport bar: brand-coloured while the framing cuts
// into the picture or a guide shows; a click opens the frame popover.
class FrameButton : public TessikIconButtonShell {
  Q_OBJECT

public:
  explicit FrameButton(CaptionProject* project, QWidget* parent = nullptr);
  ~FrameButton() override;

  // The crop cuts into the source by more than half a pixel.
  static bool cuts(const VideoFrame& frame, QSizeF source);
  // Whether the button shows as active for the document.
  static bool isActive(const CaptionProject& project);
  bool active() const { return active_; }
  Popover* popover() const { return popover_; }

  void refresh();

private:
  void toggle();

  QPointer<CaptionProject> project_;
  CoalescedRefresh* refresh_;
  QPointer<Popover> popover_;
  bool active_ = false;
};
