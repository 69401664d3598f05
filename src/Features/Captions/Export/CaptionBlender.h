#pragma once

#include "Features/Captions/Export/FrameCaptions.h"
#include "Features/Captions/Media/LibAv.h"

#include <QByteArray>
#include <QImage>

#include <vector>

// Puts painted captions into frames that are ready for encoding, converting
// only the captions' own area: into an opaque yuv420p frame (BT.709, limited
// range) by blending, or into a transparent yuva444p10le frame with straight alpha.
// One blender belongs to one thread.
class CaptionBlender {
public:
  CaptionBlender() = default;
  CaptionBlender(const CaptionBlender&) = delete;
  CaptionBlender& operator=(const CaptionBlender&) = delete;

  // The area grown to whole chroma pixels and kept inside the frame.
  static QRect alignedArea(const QRect& area, QSize frame);
  // Paints the captions at t over the area and blends them into the frame, which must be writable.
  // A caption that looks as the one before (FrameCaptions::look) is neither painted nor converted again.
  void blendInto(AVFrame* yuv420p, const FrameCaptions& painter, double t, const QRect& area);
  // Paints the captions at t over the area of a frame that is otherwise left as it is.
  void paintOverlay(AVFrame* yuva444p10, const FrameCaptions& painter, double t, const QRect& area);
  // Makes an area of a yuva444p10le frame transparent again.
  static void clearArea(AVFrame* yuva444p10, const QRect& area);
  // A fully transparent yuva444p10le frame of the given size.
  static LibAv::Frame transparentFrame(QSize size);

private:
  // A run of caption pixels (or of 2 x 2 chroma blocks) that are not all transparent.
  struct Span {
    int row = 0, begin = 0, end = 0;  // in the area's pixels, or its chroma pixels
    std::size_t offset = 0;           // of its first value in the terms
  };
  // One caption converted for blending. Luma becomes y x keep + a + b + 0.5 and
  // chroma c x keep + a + 0.5, the terms kept apart so that the sums round
  // exactly as the per-pixel formula does.
  struct Terms {
    std::vector<Span> spans;
    std::vector<float> keep, a, b;
    void clear();
  };

  QImage paintArea(const FrameCaptions& painter, double t, const QRect& area, QSize frame);
  void convert(const QImage& caption);

  QImage canvas_;
  LibAv::Scaler scaler_;
  QSize scalerSize_;
  // The last caption converted for blending, with what it looked like and where it went.
  Terms luma_, chroma_;  // chroma: a is Cb's term, b Cr's
  QByteArray look_;
  QRect lookArea_;
};
