#pragma once

#include "Features/Captions/Export/FrameCaptions.h"
#include "Features/Captions/Media/LibAv.h"

#include <QImage>

// Puts painted captions into frames that are ready for encoding, converting
// only the captions' own area: into an opaque yuv420p frame (BT.709, limited
// range) by blending, or into a transparent yuva444p10le frame with straight alpha.
class CaptionBlender {
public:
  CaptionBlender() = default;
  CaptionBlender(const CaptionBlender&) = delete;
  CaptionBlender& operator=(const CaptionBlender&) = delete;

  // The area grown to whole chroma pixels and kept inside the frame.
  static QRect alignedArea(const QRect& area, QSize frame);
  // Paints the captions at t over the area and blends them into the frame, which must be writable.
  void blendInto(AVFrame* yuv420p, const FrameCaptions& painter, double t, const QRect& area);
  // Paints the captions at t over the area of a frame that is otherwise left as it is.
  void paintOverlay(AVFrame* yuva444p10, const FrameCaptions& painter, double t, const QRect& area);
  // Makes an area of a yuva444p10le frame transparent again.
  static void clearArea(AVFrame* yuva444p10, const QRect& area);
  // A fully transparent yuva444p10le frame of the given size.
  static LibAv::Frame transparentFrame(QSize size);

private:
  QImage paintArea(const FrameCaptions& painter, double t, const QRect& area, QSize frame);

  QImage canvas_;
  LibAv::Scaler scaler_;
  QSize scalerSize_;
};
