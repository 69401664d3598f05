#pragma once

#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Media/PictureGeometry.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <memory>

class ToneMapper;

// Turns decoded frames of any pixel format into upright 32-bit BGRA images
// (QImage::Format_ARGB32_Premultiplied, opaque) of one output size: square
// pixels, a mirror and a quarter turn as the geometry says, then a crop given
// in upright pixels, then a scale to the output size. HDR (HLG, PQ) and
// BT.2020 pictures are tone-mapped to BT.709 SDR first.
class VideoFrameScaler {
public:
  // geometry: how the decoded picture stands upright in square pixels; crop:
  // the part of the upright picture that is shown.
  VideoFrameScaler(const PictureGeometry& geometry, QRectF crop, QSize output);
  // Square pixels, unmirrored, turned clockwise by rotation (0, 90, 180, 270).
  VideoFrameScaler(int rotation, QRectF crop, QSize output);
  ~VideoFrameScaler();
  VideoFrameScaler(const VideoFrameScaler&) = delete;
  VideoFrameScaler& operator=(const VideoFrameScaler&) = delete;

  QSize outputSize() const { return output_; }
  // Throws LibAv::ReadError when the frame's format cannot be converted.
  QImage convert(const AVFrame* frame);
  // The same picture as a planar frame (yuv420p) for encoding, BT.709 limited
  // range. A decoded frame that needs no change is passed on without a copy.
  LibAv::Frame convertToYuv(const AVFrame* frame);

private:
  const AVFrame* cropped(const AVFrame* frame);
  // HDR and BT.2020 pictures tone-mapped to BT.709; any other as it is.
  const AVFrame* standardRange(const AVFrame* frame);
  void prepare(const AVFrame* frame, const AVFrame* source, QSize scaled, AVPixelFormat target);
  // A picture over the pixels of a new `picture_`, which swscale may write
  // whole vector widths into.
  QImage paddedImage(QSize size);

  PictureGeometry geometry_;
  int rotation_;
  QRectF crop_;
  QSize output_;
  LibAv::Scaler scaler_;
  std::unique_ptr<ToneMapper> toneMapper_;
  LibAv::Frame cropped_;
  LibAv::Frame picture_;  // the memory of image_
  QImage image_;
  QImage turned_;
  int sourceWidth_ = 0, sourceHeight_ = 0, sourceFormat_ = -1, colorSpace_ = -1, colorRange_ = -1, target_ = -1;
};
