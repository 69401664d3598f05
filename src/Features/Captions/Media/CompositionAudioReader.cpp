/*
 * Turns output positions into source samples and pulls decoded sound through a resampler into a
 * queue. read() splits a request at the segment ends, fillSource() serves each piece from fifo_,
 * calling decodeMore() until enough is there, and applyGains() then works on the whole block.
 * fifoStart_ and the length of fifo_ say which source samples are held, so code that adds or drops
 * samples must keep the two in line. Positions count sample frames; sizes in fifo_ are those times
 * channels.
 */
#include "Features/Captions/Media/CompositionAudioReader.h"

#include "Core/Errors.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

using CompositionConstants::fadeTicks;

namespace {

const QString unreadable = QStringLiteral("Tessik couldn't read the sound of this file.");

// Gaps up to this many samples are decoded through rather than sought over.
constexpr std::int64_t shortGap = CompositionAudioReader::sampleRate / 2;
// A jump in the source timestamps beyond this is a hole in the sound, filled with silence.
constexpr std::int64_t holeSamples = CompositionAudioReader::sampleRate / 20;

std::int64_t sampleOf(std::int64_t ticks) {
  return av_rescale_rnd(ticks, CompositionAudioReader::sampleRate, LibAv::ticksPerSecond, AV_ROUND_NEAR_INF);
}

std::int64_t ticksOf(std::int64_t sample) {
  return av_rescale_rnd(sample, LibAv::ticksPerSecond, CompositionAudioReader::sampleRate, AV_ROUND_NEAR_INF);
}

}

CompositionAudioReader::CompositionAudioReader(CaptionComposition composition, std::stop_token stop)
    : composition_(std::move(composition)), stop_(std::move(stop)), frame_(LibAv::makeFrame()) {
  total_ = sampleOf(composition_.duration);
  // Each end is rounded from its absolute output time, so rounding errors do not add up across
  // segments.
  for (const CompositionSegment& s : composition_.segments) segmentEnds_.push_back(sampleOf(s.outputStart + s.length()));
  if (composition_.sound) {
    decoder_ = std::make_unique<MediaDecoder>(composition_.sound->path, AVMEDIA_TYPE_AUDIO);
    if (!decoder_->hasStream()) decoder_.reset();
  }
}

void CompositionAudioReader::seek(std::int64_t outputTicks) {
  position_ = std::clamp<std::int64_t>(sampleOf(outputTicks), 0, total_);
}

std::int64_t CompositionAudioReader::read(float* out, std::int64_t frames) {
  if (stop_.stop_requested()) throw Cancelled();
  frames = std::clamp<std::int64_t>(frames, 0, total_ - position_);
  std::int64_t written = 0;
  const auto& segments = composition_.segments;
  while (written < frames) {
    const std::int64_t n = position_ + written;
    // The segment whose output samples hold n.
    auto past = std::upper_bound(segmentEnds_.begin(), segmentEnds_.end(), n);
    // A sample on a boundary belongs to the next segment: with ends 48000 and 96000, n = 48000
    // gives k = 1. The min keeps k on the last segment should n lie past every end.
    const std::size_t k = std::min<std::size_t>(std::size_t(past - segmentEnds_.begin()), segments.size() - 1);
    const CompositionSegment& s = segments[k];
    const std::int64_t segmentFirst = sampleOf(s.outputStart);
    // Serves at least one sample per pass; a segment ending at or before n would otherwise loop
    // for ever.
    const std::int64_t segmentEnd = std::max(sampleOf(s.outputStart + s.length()), n + 1);
    const std::int64_t count = std::min(frames - written, segmentEnd - n);
    fillSource(out + written * channels, sampleOf(s.start) + (n - segmentFirst), count);
    written += count;
  }
  // Needs position_ still at the block's first sample. position_ moves last, so a read that throws
  // leaves it unchanged.
  applyGains(out, position_, frames);
  position_ += frames;
  return frames;
}

void CompositionAudioReader::fillSource(float* out, std::int64_t first, std::int64_t count) {
  std::fill(out, out + count * channels, 0.0f);
  if (!decoder_) return;
  const CompositionTrack& track = *composition_.sound;
  auto fifoEnd = [this] { return fifoStart_ + std::int64_t(fifo_.size() / channels); };
  // Samples before fifoStart_ are gone, so going back needs a new seek; going forward up to
  // shortGap past the queue just decodes on.
  if (!positioned_ || (aligned_ && (first < fifoStart_ || first > fifoEnd() + shortGap))) restartAt(first);
  while (!ended_ && (!aligned_ || fifoEnd() < first + count)) {
    // Dropping before each decode keeps the queue from growing while a gap is crossed. fifoStart_
    // moves by the same amount, so fifoEnd() stays put.
    if (aligned_ && fifoStart_ < first) {
      const std::int64_t drop = std::min<std::int64_t>(first - fifoStart_, std::int64_t(fifo_.size() / channels));
      fifo_.erase(fifo_.begin(), fifo_.begin() + drop * channels);
      fifoStart_ += drop;
    }
    decodeMore();
  }
  if (!aligned_) return;
  const std::int64_t from = std::max(first, fifoStart_);
  const std::int64_t to = std::min(first + count, fifoEnd());
  for (std::int64_t i = from; i < to; ++i) {
    // The track's own time range clips it, whatever the decoder delivers.
    if (!track.covers(ticksOf(i))) continue;
    std::memcpy(out + (i - first) * channels, fifo_.data() + (i - fifoStart_) * channels, sizeof(float) * channels);
  }
  if (to > fifoStart_) {
    const std::int64_t drop = std::min<std::int64_t>(to - fifoStart_, std::int64_t(fifo_.size() / channels));
    fifo_.erase(fifo_.begin(), fifo_.begin() + drop * channels);
    fifoStart_ += drop;
  }
}

// The resampler goes too, since it may hold delayed samples from the old position. With aligned_
// false, fifoStart_ means nothing until the first decoded frame brings its timestamp.
void CompositionAudioReader::restartAt(std::int64_t sourceSample) {
  decoder_->seek(ticksOf(sourceSample));
  positioned_ = true;
  aligned_ = false;
  ended_ = false;
  fifo_.clear();
  resampler_.reset();
}

bool CompositionAudioReader::decodeMore() {
  if (stop_.stop_requested()) throw Cancelled();
  if (!decoder_->next(frame_.get())) {
    // At the end of the stream the resampler may still hold a tail, which null input drains. If
    // that fails, the sound ends without the tail.
    if (resampler_ && aligned_) {
      const int more = swr_get_out_samples(resampler_.get(), 0);
      if (more > 0) {
        const std::size_t at = fifo_.size();
        fifo_.resize(at + std::size_t(more) * channels);
        auto* target = reinterpret_cast<uint8_t*>(fifo_.data() + at);
        const int got = swr_convert(resampler_.get(), &target, more, nullptr, 0);
        fifo_.resize(at + std::size_t(std::max(got, 0)) * channels);
      }
    }
    ended_ = true;
    // No frame came after the seek: an empty queue at 0 counts as aligned, and fillSource() leaves
    // silence.
    if (!aligned_) {
      aligned_ = true;
      fifoStart_ = 0;
    }
    return false;
  }
  const AVFrame* f = frame_.get();
  if (!resampler_ || f->sample_rate != resamplerRate_ || f->format != resamplerFormat_ ||
      f->ch_layout.nb_channels != resamplerChannels_ || f->ch_layout.u.mask != resamplerLayout_) {
    SwrContext* raw = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout input{};
    if (av_channel_layout_copy(&input, &f->ch_layout) < 0 || input.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&input, std::max(1, f->ch_layout.nb_channels));
    int r = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, sampleRate, &input, AVSampleFormat(f->format),
                                f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    // fresh takes the context before r is checked, so a throw leaves resampler_ as it was.
    LibAv::Resampler fresh(raw);
    if (r >= 0) r = swr_init(fresh.get());
    if (r < 0) throw LibAv::ReadError(unreadable, QStringLiteral("resampler: ") + LibAv::errorText(r));
    resampler_ = std::move(fresh);
    resamplerRate_ = f->sample_rate;
    resamplerFormat_ = f->format;
    resamplerChannels_ = f->ch_layout.nb_channels;
    resamplerLayout_ = f->ch_layout.u.mask;
  }
  const std::int64_t expected = sampleOf(decoder_->frameTicks(f));
  if (!aligned_) {
    fifoStart_ = expected;
    aligned_ = true;
  } else {
    // Includes samples the resampler has taken in but not yet given out; without them a frame
    // could seem late. With 9900 frames queued from 0 and a delay of 100, end is 10000: a frame at
    // 12000 is simply appended, one at 13000 gets 3000 frames of silence first.
    const std::int64_t end = fifoStart_ + std::int64_t(fifo_.size() / channels) +
                             swr_get_delay(resampler_.get(), sampleRate);
    if (expected > end + holeSamples) fifo_.resize(fifo_.size() + std::size_t(expected - end) * channels, 0.0f);
  }
  const int capacity = swr_get_out_samples(resampler_.get(), f->nb_samples);
  if (capacity <= 0) return true;
  const std::size_t at = fifo_.size();
  // Grown to the most swr_convert may write, then cut to what it wrote. target is taken after the
  // resize, which may move the buffer.
  fifo_.resize(at + std::size_t(capacity) * channels);
  auto* target = reinterpret_cast<uint8_t*>(fifo_.data() + at);
  const int got = swr_convert(resampler_.get(), &target, capacity, const_cast<const uint8_t**>(f->extended_data),
                              f->nb_samples);
  if (got < 0) throw LibAv::ReadError(unreadable, QStringLiteral("resample: ") + LibAv::errorText(got));
  fifo_.resize(at + std::size_t(got) * channels);
  return true;
}

void CompositionAudioReader::applyGains(float* out, std::int64_t first, std::int64_t count) const {
  const auto& seams = composition_.seams;
  if (!composition_.hasAudioMix()) return;
  // Needs the seams in ascending order; starts at the first one whose fade can still reach this
  // block.
  auto seam = std::lower_bound(seams.begin(), seams.end(), ticksOf(first) - fadeTicks);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t n = first + i;
    const double ticks = double(n) * double(LibAv::ticksPerSecond) / sampleRate;
    while (seam != seams.end() && double(*seam + fadeTicks) <= ticks) ++seam;
    if (seam == seams.end()) return;
    // A fade runs from fadeTicks before its seam up to, but not including, fadeTicks after it;
    // samples outside keep their level.
    if (double(*seam - fadeTicks) > ticks) continue;
    const float gain = float(composition_.gainAt(double(n) / sampleRate));
    for (int c = 0; c < channels; ++c) out[i * channels + c] *= gain;
  }
}
