/*
 * Builds a loudness envelope by decoding a file's audio, resampling it to mono and keeping one
 * level per block of samples. Waveform::load drives the chain: packets go to the decoder, decoded
 * frames to MonoResampler, and its floats to WaveformBuilder, which turns each block's peak into a
 * level. At the end the stages must be emptied in that same order, because each may still hold
 * sound that the next one needs.
 */
#include "Features/Captions/Media/Waveform.h"

#include "Features/Captions/Media/LibAv.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

// Full scale, a peak of 1, gives 1; a peak of 0.5 is about -6 dB and gives (48 - 6) / 48, or
// 0.875; -48 dB and below gives 0. The negated test also sends NaN to 0, which peak <= 0 would let
// through.
float Waveform::levelOfPeak(float peak) {
  if (!(peak > 0)) return 0;
  const float level = (20.0f * std::log10(peak) + 48.0f) / 48.0f;
  if (std::isnan(level)) return 0;
  return std::clamp(level, 0.0f, 1.0f);
}

float Waveform::level(double from, double to) const {
  const auto count = static_cast<long long>(levels.size());
  const long long lo = std::max(0LL, static_cast<long long>(from * levelsPerSecond));
  long long hi = static_cast<long long>(std::ceil(to * levelsPerSecond));
  hi = std::min(std::max(hi, lo + 1), count);
  if (lo >= hi) return 0;
  return *std::max_element(levels.begin() + lo, levels.begin() + hi);
}

void WaveformBuilder::add(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The argument order matters: a NaN sample compares false and leaves the running peak as it
    // was.
    peak_ = std::max(peak_, std::fabs(samples[i]));
    if (++count_ == Waveform::blockSamples) {
      result_.levels.push_back(Waveform::levelOfPeak(peak_));
      peak_ = 0;
      count_ = 0;
    }
  }
}

Waveform WaveformBuilder::finish() {
  // A short block still gets a level: 400 samples make two full blocks and a third level from the
  // last 80.
  if (count_ > 0) result_.levels.push_back(Waveform::levelOfPeak(peak_));
  peak_ = 0;
  count_ = 0;
  return std::move(result_);
}

namespace {

// Decoded frames of any layout and rate, mixed to mono floats at 8 kHz.
class MonoResampler {
public:
  MonoResampler() = default;
  MonoResampler(const MonoResampler&) = delete;
  MonoResampler& operator=(const MonoResampler&) = delete;
  // A custom channel layout owns heap memory, which is why it is released here and why copying is
  // deleted.
  ~MonoResampler() { av_channel_layout_uninit(&layout_); }

  // False when the frame's format cannot be converted.
  bool push(const AVFrame* frame, WaveformBuilder& out) {
    if (!matches(frame) && !reset(frame)) return false;
    return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, out);
  }

  void flush(WaveformBuilder& out) {
    // Null input drains the samples the filter holds back; without a context there is nothing to
    // drain.
    if (swr_) convert(nullptr, 0, out);
  }

private:
  bool matches(const AVFrame* frame) const {
    return swr_ && frame->format == format_ && frame->sample_rate == rate_ &&
           av_channel_layout_compare(&frame->ch_layout, &layout_) == 0;
  }

  bool reset(const AVFrame* frame) {
    // The old context goes first, so after any failure below swr_ is null, matches() is false and
    // the next frame tries again.
    swr_.reset();
    av_channel_layout_uninit(&layout_);
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    // Streams that state only a channel count get the usual layout for it.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&layout_, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout_, &frame->ch_layout) < 0)
      return false;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, Waveform::sampleRate, &layout_,
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0)
      return false;
    swr_.reset(context);
    // Only block peaks are kept: a short resampling filter loses nothing that shows.
    av_opt_set_int(context, "filter_size", 8, 0);
    if (swr_init(context) < 0) {
      swr_.reset();
      return false;
    }
    // Compare against the frame's own layout from now on, whatever it was.
    av_channel_layout_uninit(&layout_);
    // If the substituted default layout stayed here, frames with an unspecified order would never
    // match and each would rebuild the context.
    av_channel_layout_copy(&layout_, &frame->ch_layout);
    format_ = frame->format;
    rate_ = frame->sample_rate;
    return true;
  }

  bool convert(const uint8_t** in, int samples, WaveformBuilder& out) {
    // This is an upper bound that counts samples already buffered inside the resampler, so only
    // the number actually made is passed on.
    const int room = swr_get_out_samples(swr_.get(), samples);
    if (room <= 0) return true;
    if (buffer_.size() < std::size_t(room)) buffer_.resize(std::size_t(room));
    auto* target = reinterpret_cast<uint8_t*>(buffer_.data());
    const int made = swr_convert(swr_.get(), &target, room, in, samples);
    if (made < 0) return false;
    out.add(buffer_.data(), std::size_t(made));
    return true;
  }

  LibAv::Resampler swr_;
  AVChannelLayout layout_{};
  int format_ = -1;
  int rate_ = 0;
  std::vector<float> buffer_;
};

}

std::optional<Waveform> Waveform::load(const QString& path, std::stop_token stop) {
  try {
    LibAv::InputContext input = LibAv::openInput(path);
    AVStream* stream = nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      AVStream* candidate = input->streams[i];
      if (!stream && candidate->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) stream = candidate;
      else candidate->discard = AVDISCARD_ALL;
    }
    if (!stream) return std::nullopt;
    LibAv::CodecContext codec = LibAv::openDecoder(stream, 1);
    LibAv::Packet packet = LibAv::makePacket();
    LibAv::Frame frame = LibAv::makeFrame();
    MonoResampler resampler;
    WaveformBuilder builder;

    // Corrupt packets are skipped as the ffmpeg program does; a read error ends the read unfinished.
    const auto drain = [&] {
      while (avcodec_receive_frame(codec.get(), frame.get()) == 0) {
        resampler.push(frame.get(), builder);
        av_frame_unref(frame.get());
      }
    };
    for (;;) {
      if (stop.stop_requested()) return std::nullopt;
      const int r = av_read_frame(input.get(), packet.get());
      // A read error with the input at its end counts as the end, so a truncated file keeps its
      // levels; other errors give up the whole envelope.
      if (r == AVERROR_EOF || (r < 0 && input->pb && avio_feof(input->pb))) break;
      if (r < 0) return std::nullopt;
      if (packet->stream_index == stream->index) {
        // The drain after each packet empties the decoder, so it has room for the next one.
        avcodec_send_packet(codec.get(), packet.get());
        drain();
      }
      av_packet_unref(packet.get());
    }
    // A null packet makes the decoder release its delayed frames, which must reach the resampler
    // before that is flushed.
    avcodec_send_packet(codec.get(), nullptr);
    drain();
    resampler.flush(builder);
    if (stop.stop_requested()) return std::nullopt;
    return builder.finish();
  } catch (const LibAv::ReadError&) {
    return std::nullopt;
  }
}
