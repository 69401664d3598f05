#include "Features/Captions/Playback/TempoFilter.h"

#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Playback/AudioOutput.h"

#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

const QString unplayable = QStringLiteral("Tessik couldn't play the sound at this speed.");

bool passesThrough(double rate) { return std::abs(rate - 1.0) < 1e-6; }

}

TempoFilter::TempoFilter(double rate) : rate_(rate) { build(); }

TempoFilter::~TempoFilter() { release(); }

void TempoFilter::release() {
  avfilter_graph_free(&graph_);
  av_frame_free(&frame_);
  source_ = sink_ = nullptr;
}

void TempoFilter::reset(double rate) {
  release();
  rate_ = rate;
  pts_ = 0;
  ended_ = false;
  build();
}

void TempoFilter::build() {
  if (passesThrough(rate_)) return;
  graph_ = avfilter_graph_alloc();
  frame_ = av_frame_alloc();
  if (!graph_ || !frame_) throw std::bad_alloc();
  const QByteArray source = QStringLiteral("sample_rate=%1:sample_fmt=flt:channel_layout=stereo:time_base=1/%1")
                                .arg(AudioOutput::sampleRate).toUtf8();
  int r = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", source.constData(), nullptr,
                                       graph_);
  if (r >= 0) r = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph_);
  AVFilterContext* tempo = nullptr;
  const QByteArray amount = QByteArray::number(rate_, 'f', 4);
  if (r >= 0) r = avfilter_graph_create_filter(&tempo, avfilter_get_by_name("atempo"), "tempo",
                                               ("tempo=" + amount).constData(), nullptr, graph_);
  if (r >= 0) {
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    r = av_opt_set_int_list(sink_, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  }
  if (r >= 0) r = avfilter_link(source_, 0, tempo, 0);
  if (r >= 0) r = avfilter_link(tempo, 0, sink_, 0);
  if (r >= 0) r = avfilter_graph_config(graph_, nullptr);
  if (r < 0) {
    release();
    throw LibAv::ReadError(unplayable, QStringLiteral("atempo: ") + LibAv::errorText(r));
  }
}

void TempoFilter::drain(std::vector<float>& out) {
  for (;;) {
    const int r = av_buffersink_get_frame(sink_, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) throw LibAv::ReadError(unplayable, QStringLiteral("atempo: ") + LibAv::errorText(r));
    const auto* data = reinterpret_cast<const float*>(frame_->data[0]);
    out.insert(out.end(), data, data + std::size_t(frame_->nb_samples) * AudioOutput::channels);
    av_frame_unref(frame_);
  }
}

void TempoFilter::process(const float* samples, std::int64_t frames, std::vector<float>& out) {
  if (!graph_) {
    out.insert(out.end(), samples, samples + frames * AudioOutput::channels);
    return;
  }
  if (ended_) return;
  if (frames <= 0) {
    ended_ = true;
    if (int r = av_buffersrc_add_frame(source_, nullptr); r < 0)
      throw LibAv::ReadError(unplayable, QStringLiteral("atempo: ") + LibAv::errorText(r));
    drain(out);
    return;
  }
  AVFrame* in = av_frame_alloc();
  if (!in) throw std::bad_alloc();
  in->format = AV_SAMPLE_FMT_FLT;
  in->sample_rate = AudioOutput::sampleRate;
  in->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
  in->nb_samples = int(frames);
  in->pts = pts_;
  pts_ += frames;
  int r = av_frame_get_buffer(in, 0);
  if (r >= 0) {
    std::memcpy(in->data[0], samples, sizeof(float) * std::size_t(frames * AudioOutput::channels));
    r = av_buffersrc_add_frame(source_, in);
  }
  av_frame_free(&in);
  if (r < 0) throw LibAv::ReadError(unplayable, QStringLiteral("atempo: ") + LibAv::errorText(r));
  drain(out);
}
