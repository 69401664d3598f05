/*
 * Turns a decoded picture into an upright one of a fixed output size, as a BGRA image or a yuv420p
 * frame. Both conversions take the same path: crop by reference, tone map where the tags ask for
 * it, scale in the decoded orientation, then mirror and turn the pixels. The scaler, the tone
 * mapper and the image buffers are kept between calls, so an object serves one thread at a time.
 * Frames returned by cropped() and standardRange() are valid only until the next conversion.
 */
#include "Features/Captions/Media/VideoFrameScaler.h"

#include "Features/Captions/Media/ToneMapper.h"

#include <QThread>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

const QString unreadable = QStringLiteral("Tessik couldn't read this video.");

// Rows of whole 64-byte blocks: swscale's widest stores stay inside a row.
constexpr int swscaleAlignment = 64;

// The crop in upright pixels, as a rectangle of the decoded picture: turned
// back, mirrored back, then narrowed from square to coded pixels.
QRect decodedCrop(const QRectF& upright, const PictureGeometry& geometry, int codedWidth, int height) {
  // Example: a 1440x1080 picture with 4:3 pixels is 1920 wide in square pixels and, turned by 90,
  // stands 1080x1920 upright. Its upper half (0, 0, 1080, 960) becomes d = (0, 0, 960, 1080), the
  // left half of the decoded picture, and narrowing by 1440 / 1920 = 0.75 gives columns 0 to 719.
  const int rotation = geometry.rotation;
  const double width = geometry.displayWidth(codedWidth);
  const QRectF r = upright.intersected(QRectF(0, 0, rotation % 180 ? height : width, rotation % 180 ? width : height));
  QRectF d;
  switch (rotation) {
  case 90: d = QRectF(r.y(), height - r.x() - r.width(), r.height(), r.width()); break;
  case 180: d = QRectF(width - r.x() - r.width(), height - r.y() - r.height(), r.width(), r.height()); break;
  case 270: d = QRectF(width - r.y() - r.height(), r.x(), r.height(), r.width()); break;
  default: d = r;
  }
  if (geometry.mirrored) d.moveLeft(width - d.x() - d.width());
  const double narrow = codedWidth / width;
  // The 1e-6 used below absorbs floating-point noise: a right edge computed as 720.0000001 still
  // ends at column 719 and does not take in one more.
  const QRectF coded(d.x() * narrow, d.y(), d.width() * narrow, d.height());
  // Whole pixels, rounded where they meet the edges exactly as for square pixels.
  const QRect aligned(QPoint(int(std::floor(coded.left() + 1e-6)), int(std::floor(coded.top() + 1e-6))),
                      QPoint(int(std::ceil(coded.right() - 1e-6)) - 1, int(std::ceil(coded.bottom() - 1e-6)) - 1));
  return aligned.intersected(QRect(0, 0, codedWidth, height));
}

const int* coefficients(const AVFrame* frame) {
  int space = frame->colorspace;
  // Untagged high-definition material is BT.709 in practice; smaller is BT.601.
  if (space == AVCOL_SPC_UNSPECIFIED || space == AVCOL_SPC_RGB) space = frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
  // The result points into swscale's own table, so convertToYuv can compare matrices by pointer.
  return sws_getCoefficients(space);
}

// QImage calls this when its last copy goes; the pixels are freed once picture_ has let go of them
// too.
void releaseBuffer(void* buffer) {
  AVBufferRef* ref = static_cast<AVBufferRef*>(buffer);
  av_buffer_unref(&ref);
}

// A plane of pixels mirrored left to right when asked, then turned clockwise
// by a quarter turn, in cache-sized blocks.
template <class Pixel>
void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int rotation,
               bool mirrored) {
  // A quarter turn sends a source row to a destination column, so walking whole rows would touch
  // another cache line for each pixel; blocks keep the number of lines in use small.
  constexpr int block = 32;
  for (int by = 0; by < h; by += block)
    for (int bx = 0; bx < w; bx += block)
      for (int y = by; y < std::min(by + block, h); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(src + std::ptrdiff_t(y) * srcStride);
        for (int x = bx; x < std::min(bx + block, w); ++x) {
          // dx and dy are the place in the turned plane. For w = 4, h = 2 and a turn of 90, the
          // top left pixel (0, 0) goes to (1, 0), the top right of a plane 2 wide and 4 high.
          const int mx = mirrored ? w - 1 - x : x;
          int dx, dy;
          switch (rotation) {
          case 0: dx = mx; dy = y; break;
          case 90: dx = h - 1 - y; dy = mx; break;
          case 180: dx = w - 1 - mx; dy = h - 1 - y; break;
          default: dx = y; dy = w - 1 - mx; break;
          }
          reinterpret_cast<Pixel*>(dst + std::ptrdiff_t(dy) * dstStride)[dx] = row[x];
        }
      }
}

}

// Raising the output to at least 2x2 keeps an empty size from reaching the allocations.
VideoFrameScaler::VideoFrameScaler(const PictureGeometry& geometry, QRectF crop, QSize output)
    : geometry_(geometry), rotation_(geometry.rotation), crop_(crop), output_(output.expandedTo(QSize(2, 2))),
      cropped_(LibAv::makeFrame()) {}

VideoFrameScaler::VideoFrameScaler(int rotation, QRectF crop, QSize output)
    : VideoFrameScaler(PictureGeometry{rotation}, crop, output) {}

VideoFrameScaler::~VideoFrameScaler() = default;

const AVFrame* VideoFrameScaler::cropped(const AVFrame* frame) {
  av_frame_unref(cropped_.get());
  if (int r = av_frame_ref(cropped_.get(), frame); r < 0) throw LibAv::ReadError(unreadable, LibAv::errorText(r));
  const QRect area = decodedCrop(crop_, geometry_, frame->width, frame->height);
  if (area.isEmpty()) throw LibAv::ReadError(unreadable, QStringLiteral("empty crop"));
  // The crop fields count pixels removed from each edge: in a picture 1440 wide, an area ending at
  // column 719 gives crop_right = 720.
  cropped_->crop_left = size_t(area.x());
  cropped_->crop_top = size_t(area.y());
  cropped_->crop_right = size_t(frame->width - area.right() - 1);
  cropped_->crop_bottom = size_t(frame->height - area.bottom() - 1);
  // Moves the data pointers and reduces the size without copying pixels. Without the flag libav
  // may round the left edge to keep alignment, and leave unwanted columns in.
  if (int r = av_frame_apply_cropping(cropped_.get(), AV_FRAME_CROP_UNALIGNED); r < 0)
    throw LibAv::ReadError(unreadable, LibAv::errorText(r));
  return cropped_.get();
}

void VideoFrameScaler::prepare(const AVFrame* frame, const AVFrame* src, QSize scaled, AVPixelFormat target) {
  // The scaled size is not compared, so it has to stay the same for as long as scaler_ is kept.
  // convert and convertToYuv ask for different targets, so alternating between them on one object
  // rebuilds the context each time.
  if (scaler_ && src->width == sourceWidth_ && src->height == sourceHeight_ && src->format == sourceFormat_ &&
      frame->colorspace == colorSpace_ && frame->color_range == colorRange_ && target == target_)
    return;
  scaler_.reset(sws_alloc_context());
  if (!scaler_) throw std::bad_alloc();
  SwsContext* s = scaler_.get();
  av_opt_set_int(s, "srcw", src->width, 0);
  av_opt_set_int(s, "srch", src->height, 0);
  av_opt_set_int(s, "src_format", src->format, 0);
  av_opt_set_int(s, "dstw", scaled.width(), 0);
  av_opt_set_int(s, "dsth", scaled.height(), 0);
  av_opt_set_int(s, "dst_format", target, 0);
  const bool sameSize = src->width == scaled.width() && src->height == scaled.height();
  av_opt_set_int(s, "sws_flags", sameSize ? SWS_POINT : SWS_BILINEAR, 0);
  av_opt_set_int(s, "threads", std::clamp(QThread::idealThreadCount() / 2, 1, 8), 0);
  if (int r = sws_init_context(s, nullptr, nullptr); r < 0) {
    scaler_.reset();
    throw LibAv::ReadError(unreadable, QStringLiteral("no conversion from %1: ")
                                           .arg(av_get_pix_fmt_name(AVPixelFormat(src->format))) + LibAv::errorText(r));
  }
  const bool rgbOut = target == AV_PIX_FMT_BGRA;
  // BGRA comes out in full range, yuv420p as BT.709 in limited range; 1 << 16 is a factor of 1 for
  // contrast and saturation.
  sws_setColorspaceDetails(s, coefficients(frame), frame->color_range == AVCOL_RANGE_JPEG,
                           sws_getCoefficients(rgbOut ? SWS_CS_DEFAULT : SWS_CS_ITU709), rgbOut ? 1 : 0, 0, 1 << 16,
                           1 << 16);
  sourceWidth_ = src->width;
  sourceHeight_ = src->height;
  sourceFormat_ = src->format;
  colorSpace_ = frame->colorspace;
  colorRange_ = frame->color_range;
  target_ = target;
}

const AVFrame* VideoFrameScaler::standardRange(const AVFrame* src) {
  if (!ToneMapper::wanted(src)) return src;
  if (!toneMapper_) toneMapper_ = std::make_unique<ToneMapper>();
  return toneMapper_->convert(src);
}

QImage VideoFrameScaler::paddedImage(QSize size) {
  image_ = QImage();
  picture_ = LibAv::makeFrame(AV_PIX_FMT_BGRA, size, swscaleAlignment);
  // The image gets its own reference, so its pixels outlive picture_ when a caller keeps a copy.
  AVBufferRef* held = av_buffer_ref(picture_->buf[0]);
  if (!held) throw std::bad_alloc();
  QImage image(picture_->data[0], size.width(), size.height(), picture_->linesize[0],
               QImage::Format_ARGB32_Premultiplied, releaseBuffer, held);
  // A null image has not taken over the reference, so it is released by hand.
  if (image.isNull()) {
    av_buffer_unref(&held);
    throw std::bad_alloc();
  }
  return image;
}

QImage VideoFrameScaler::convert(const AVFrame* frame) {
  const AVFrame* src = standardRange(cropped(frame));
  // Scale in the decoded orientation, then turn: swscale cannot rotate.
  const QSize scaled = rotation_ % 180 ? output_.transposed() : output_;
  prepare(src, src, scaled, AV_PIX_FMT_BGRA);

  // swscale writes whole vector widths, past the last pixel of a row, so it
  // converts into a frame of libav's own rows and padding; the picture is that
  // memory. It is reused once nobody else holds it: a fresh frame-sized
  // allocation costs more page faults than the conversion itself.
  if (image_.size() != scaled || !image_.isDetached()) image_ = paddedImage(scaled);
  const QImage& image = image_;
  // Fills image_ too, as it shares its memory with picture_.
  if (int r = sws_scale_frame(scaler_.get(), picture_.get(), src); r < 0)
    throw LibAv::ReadError(unreadable, LibAv::errorText(r));
  if (rotation_ == 0 && !geometry_.mirrored) return image;
  // Turned into a picture of its own, reused like the scaled one.
  if (turned_.size() != output_ || !turned_.isDetached()) turned_ = QImage(output_, QImage::Format_ARGB32_Premultiplied);
  if (turned_.isNull()) throw std::bad_alloc();
  turnPlane<uint32_t>(image.constBits(), int(image.bytesPerLine()), image.width(), image.height(), turned_.bits(),
                      int(turned_.bytesPerLine()), rotation_, geometry_.mirrored);
  return turned_;
}

LibAv::Frame VideoFrameScaler::convertToYuv(const AVFrame* frame) {
  const QSize scaled = rotation_ % 180 ? output_.transposed() : output_;
  const AVFrame* shown = cropped(frame);
  const bool whole = shown->crop_left == 0 && frame->width == shown->width && frame->height == shown->height;
  const AVFrame* src = standardRange(shown);
  LibAv::Frame result;
  const bool untouched = whole && src->format == AV_PIX_FMT_YUV420P && src->width == scaled.width() &&
                         src->height == scaled.height() && src->color_range != AVCOL_RANGE_JPEG &&
                         coefficients(src) == sws_getCoefficients(SWS_CS_ITU709);
  if (untouched) {
    result = LibAv::makeFrame();
    // The result shares pixels with the input or with the tone mapper's output. The reference
    // keeps them alive after the next call, but writing into them would change the other holder's
    // picture.
    if (av_frame_ref(result.get(), src == shown ? frame : src) < 0) throw std::bad_alloc();
  } else {
    prepare(src, src, scaled, AV_PIX_FMT_YUV420P);
    result = LibAv::makeFrame(AV_PIX_FMT_YUV420P, scaled, swscaleAlignment);
    if (int r = sws_scale_frame(scaler_.get(), result.get(), src); r < 0)
      throw LibAv::ReadError(unreadable, LibAv::errorText(r));
  }
  if (rotation_ == 0 && !geometry_.mirrored) return result;
  LibAv::Frame turned = LibAv::makeFrame(AV_PIX_FMT_YUV420P, output_);
  for (int p = 0; p < 3; ++p) {
    // Chroma planes are half size rounded up, so 1081 rows of luma go with 541 of chroma.
    const int w = p ? (result->width + 1) / 2 : result->width, h = p ? (result->height + 1) / 2 : result->height;
    turnPlane<uint8_t>(result->data[p], result->linesize[p], w, h, turned->data[p], turned->linesize[p], rotation_,
                       geometry_.mirrored);
  }
  return turned;
}
