/*
 * Runs a picture through a libavfilter graph, one frame in and one frame out. convert() builds the
 * graph on first use and again when the size, pixel format, transfer or primaries change, then
 * pushes a retagged reference in at source_ and pulls the result from sink_ into out_. When the
 * graph cannot be built or fails on a frame, the caller gets its own frame back, so the result may
 * or may not be out_.
 */
#include "Features/Captions/Media/ToneMapper.h"

#include <QThread>

#include <algorithm>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

namespace {

bool isHdr(int transfer) { return transfer == AVCOL_TRC_ARIB_STD_B67 || transfer == AVCOL_TRC_SMPTE2084; }

}

ToneMapper::ToneMapper() : in_(LibAv::makeFrame()), out_(LibAv::makeFrame()) {}

// The graph owns its filters, so source_ and sink_ go with it.
ToneMapper::~ToneMapper() { avfilter_graph_free(&graph_); }

// BT.2020 primaries with an SDR transfer also count; convert() then maps the colours without the
// tone map.
bool ToneMapper::wanted(const AVFrame* frame) {
  return isHdr(frame->color_trc) || frame->color_primaries == AVCOL_PRI_BT2020;
}

bool ToneMapper::configure(const AVFrame* frame, bool toneMap) {
  avfilter_graph_free(&graph_);
  source_ = sink_ = nullptr;
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  transfer_ = frame->color_trc;
  primaries_ = frame->color_primaries;
  graph_ = avfilter_graph_alloc();
  if (!graph_) throw std::bad_alloc();
  graph_->nb_threads = std::clamp(QThread::idealThreadCount(), 1, 16);
  const QByteArray source = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/90000:pixel_aspect=1/1")
                                .arg(frame->width)
                                .arg(frame->height)
                                .arg(frame->format)
                                .toLatin1();
  // 100 nits is SDR white; mobius leaves the SDR range as it is and rolls off only what lies above it.
  const QByteArray chain = QByteArray("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,") +
                           (toneMap ? "tonemap=tonemap=mobius:desat=0," : "") +
                           "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
  // Named from outside the chain: outputs is the open output that feeds the chain (the buffer
  // source), inputs the open input that takes its result (the sink).
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  bool ok = outputs && inputs &&
            avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", source.constData(), nullptr,
                                         graph_) >= 0 &&
            avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_) >= 0;
  if (ok) {
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source_;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink_;
    ok = avfilter_graph_parse_ptr(graph_, chain.constData(), &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(graph_, nullptr) >= 0;
  }
  // Parsing may leave unlinked ends in the lists, and a failed step skips it altogether, so both
  // are freed on either path.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (!ok) avfilter_graph_free(&graph_);
  return ok;
}

const AVFrame* ToneMapper::convert(const AVFrame* frame) {
  const bool toneMap = isHdr(frame->color_trc);
  if (!graph_ || frame->width != width_ || frame->height != height_ || frame->format != format_ ||
      frame->color_trc != transfer_ || frame->color_primaries != primaries_) {
    broken_ = !configure(frame, toneMap);
  }
  // After a frame fails in the graph, broken_ stays set while the graph still fits, so later
  // frames of the same kind are returned at once.
  if (broken_) return frame;
  av_frame_unref(in_.get());
  // A second reference shares the pixels but has its own tags, so the caller's frame is not
  // changed below.
  if (av_frame_ref(in_.get(), frame) < 0) throw std::bad_alloc();
  // What the tags leave open is read as HDR material is made: BT.2020
  // primaries and matrix, limited range.
  if (in_->color_primaries == AVCOL_PRI_UNSPECIFIED) in_->color_primaries = AVCOL_PRI_BT2020;
  if (in_->colorspace == AVCOL_SPC_UNSPECIFIED) in_->colorspace = AVCOL_SPC_BT2020_NCL;
  if (in_->color_range == AVCOL_RANGE_UNSPECIFIED) in_->color_range = AVCOL_RANGE_MPEG;
  if (in_->color_trc == AVCOL_TRC_UNSPECIFIED) in_->color_trc = AVCOL_TRC_BT709;
  in_->pts = 0;
  av_frame_unref(out_.get());
  if (av_buffersrc_add_frame_flags(source_, in_.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      av_buffersink_get_frame(sink_, out_.get()) < 0) {
    // Tags zscale cannot follow (a contradiction, a matrix it does not know):
    // the picture goes the direct way, read as untagged.
    broken_ = true;
    return frame;
  }
  return out_.get();
}
