#pragma once

#include "Features/Captions/Media/LibAv.h"

struct AVFilterGraph;
struct AVFilterContext;

// HDR pictures (HLG or PQ transfer) and BT.2020 ones made BT.709 SDR with
// libavfilter: linear light, BT.709 primaries, a tone map for HDR, then the
// BT.709 transfer and matrix in limited range. One per reading thread.
class ToneMapper {
public:
  ToneMapper();
  ~ToneMapper();
  ToneMapper(const ToneMapper&) = delete;
  ToneMapper& operator=(const ToneMapper&) = delete;

  // The frame's tags ask for a conversion; SDR BT.709 and untagged pictures
  // take the direct path.
  static bool wanted(const AVFrame* frame);
  // The picture in yuv420p BT.709, valid until the next call; the frame itself
  // when its tags cannot be converted (they are then read as untagged).
  const AVFrame* convert(const AVFrame* frame);

private:
  bool configure(const AVFrame* frame, bool toneMap);

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  LibAv::Frame in_, out_;
  int width_ = 0, height_ = 0, format_ = -1, transfer_ = -1, primaries_ = -1;
  bool broken_ = false;
};
