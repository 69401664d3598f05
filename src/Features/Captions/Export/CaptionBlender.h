#pragma once

#include "Features/Captions/Export/FrameCaptions.h"
#include "Features/Captions/Media/LibAv.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>
#include <utility>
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
  // What blending the captions of one frame needs, taken from the captions on
  // the thread that draws them, so that another thread can blend them.
  struct Caption {
    QRect area;  // aligned; empty: nothing to blend
    QByteArray look;
    std::optional<FrameCaptions::Picture> picture;
    QImage painted;  // the area painted, when there is no picture and the look is new
  };
  // Takes the captions at t, asked right after their area, for a blender that
  // is handed every caption taken here in the same order: a caption that looks
  // as the one before (FrameCaptions::look) is not painted again.
  class Taker {
  public:
    Caption take(const FrameCaptions& painter, double t, const QRect& area, QSize frame);

  private:
    QByteArray look_;
    QRect area_;
  };
  // Blends a taken caption into the frame, which must be writable; one that
  // looks as the one before is not converted again.
  void blend(AVFrame* yuv420p, const Caption& caption);
  // Takes and blends on this thread.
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
  // One caption converted for blending: luma becomes y x (1 - a / 255) + 16 a / 255
  // + light + 0.5 from each pixel's alpha and light, chroma c x (1 - sum / 1020) + term + 0.5
  // from each 2 x 2 block's alpha sum and Cb or Cr term. The terms are kept
  // apart so that every sum rounds exactly as converting the pixel on its own does.
  struct Luma {
    std::vector<Span> spans;
    std::vector<uint8_t> alpha;
    std::vector<float> light;
  };
  struct Chroma {
    std::vector<Span> spans;
    std::vector<uint16_t> alphaSum;
    std::vector<float> cb, cr;
  };

  // The pixels of one row of a caption: those from begin to end, the rest transparent.
  struct Row {
    const QRgb* pixels = nullptr;  // pixels[0] is the one at begin
    int begin = 0, end = 0;
  };
  // The first and one past the last pixel that are not transparent; empty when none is.
  static std::pair<int, int> inkedExtent(const Row& row);
  // The values of each pixel of one row of a caption, where they were filled.
  struct Terms {
    std::vector<uint8_t> alpha;
    std::vector<float> light, cb, cr;  // cb and cr are 0 where alpha is
    void resize(int width);
    void fill(const Row& row, int begin, int end);
  };

  // Whether a caption looks other than the last one converted: an unknown look always does.
  static bool looksNew(const Caption& caption, const QByteArray& lastLook, const QRect& lastArea);
  // Into an image that stays the caller's, or into the blender's own canvas.
  static void paintInto(QImage& image, const FrameCaptions& painter, double t, const QRect& area, QSize frame);
  QImage paintArea(const FrameCaptions& painter, double t, const QRect& area, QSize frame);
  // A caption covering the area, painted into an image of the area's size or
  // read straight from the one picture drawn.
  void convert(const QImage& caption);
  void convert(const FrameCaptions::Picture& picture, const QRect& area);
  void convert(QSize size, const std::function<Row(int y)>& rowAt);

  std::vector<uchar> canvasBytes_;
  QImage canvas_;  // over canvasBytes_
  LibAv::Scaler scaler_;
  QSize scalerSize_;
  // The overlay's area is converted here first: swscale may write past the
  // width it is given, which in the canvas would be pixels outside the area.
  LibAv::Frame overlayArea_;
  // The last caption converted for blending, with what it looked like and where it went.
  Luma luma_;
  Chroma chroma_;
  // Scratch rows of convert, kept to spare allocations.
  Terms rowTerms_[2];
  std::vector<int> blockAlpha_;
  std::vector<float> blockCb_, blockCr_;
  Taker taker_;
  QByteArray look_;
  QRect lookArea_;
};
