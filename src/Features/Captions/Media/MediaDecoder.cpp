/*
 * Reads one stream of a file as a pull loop: next() asks the decoder for a frame and feeds it
 * packets until one comes out. The constructor picks the stream and opens its decoder; with no
 * suitable stream, stream_ stays null and the range, size, seek and next methods do nothing or
 * return an empty result. seek() resets the demuxer, the decoder and the end flag together, so
 * decoding can resume even after the end was reached. lastTicks_ carries the running position for
 * frames without a timestamp.
 */
#include "Features/Captions/Media/MediaDecoder.h"

#include <cmath>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace {

const QString unreadable = QStringLiteral("Tessik couldn't read this video.");

// Corrupt packets are skipped, as the ffmpeg program does; only a long run of
// them means the file cannot be decoded.
constexpr int tolerableBadPackets = 64;

}

MediaDecoder::MediaDecoder(const QString& path, AVMediaType type, int threads) : input_(LibAv::openInput(path)) {
  const int index = av_find_best_stream(input_.get(), type, -1, -1, nullptr, 0);
  // The demuxer may drop packets of discarded streams early; the chosen stream is switched back on
  // below.
  for (unsigned i = 0; i < input_->nb_streams; ++i) input_->streams[i]->discard = AVDISCARD_ALL;
  if (index < 0) return;
  AVStream* candidate = input_->streams[index];
  // An attached picture (cover art) is not a video track.
  if (type == AVMEDIA_TYPE_VIDEO && (candidate->disposition & AV_DISPOSITION_ATTACHED_PIC)) return;
  stream_ = candidate;
  stream_->discard = AVDISCARD_DEFAULT;
  codec_ = LibAv::openDecoder(stream_, threads);
  packet_ = LibAv::makePacket();
  if (type == AVMEDIA_TYPE_VIDEO) geometry_ = PictureGeometry::of(input_.get(), stream_);
  lastTicks_ = startTicks();
}

std::int64_t MediaDecoder::startTicks() const {
  if (!stream_ || stream_->start_time == AV_NOPTS_VALUE) return 0;
  return LibAv::sourceTicks(input_.get(), stream_, stream_->start_time);
}

std::optional<std::int64_t> MediaDecoder::endTicks() const {
  if (!stream_) return std::nullopt;
  // A stream's duration counts from its own first timestamp, so the start is added. The file's
  // duration already counts from tick 0.
  if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0)
    return startTicks() + av_rescale_q(stream_->duration, stream_->time_base, LibAv::tickBase);
  if (input_->duration != AV_NOPTS_VALUE && input_->duration > 0)
    return av_rescale_q(input_->duration, AV_TIME_BASE_Q, LibAv::tickBase);
  return std::nullopt;
}

QSize MediaDecoder::codedSize() const {
  if (!stream_) return {};
  return {stream_->codecpar->width, stream_->codecpar->height};
}

QSize MediaDecoder::displaySize() const { return geometry_.displaySize(codedSize()); }

double MediaDecoder::frameRate() const {
  if (!stream_) return 0;
  for (AVRational rate : {stream_->avg_frame_rate, stream_->r_frame_rate})
    if (rate.num > 0 && rate.den > 0) return av_q2d(rate);
  return 0;
}

void MediaDecoder::seek(std::int64_t ticks) {
  if (!stream_) return;
  const std::int64_t target = LibAv::streamPts(input_.get(), stream_, ticks);
  int r = av_seek_frame(input_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD);
  // Before the first key frame there is nothing to go back to: start over.
  if (r < 0) r = avformat_seek_file(input_.get(), stream_->index, INT64_MIN, target, target, 0);
  // The last resort leaves the choice of stream to libav (-1), so the target is in microseconds,
  // not in the stream's time base.
  if (r < 0) r = av_seek_frame(input_.get(), -1, input_->start_time == AV_NOPTS_VALUE ? 0 : input_->start_time, AVSEEK_FLAG_BACKWARD);
  if (r < 0) throw LibAv::ReadError(unreadable, QStringLiteral("seek: ") + LibAv::errorText(r));
  // Drops frames buffered from the old position, and lets a decoder that was drained at the end
  // accept packets again.
  avcodec_flush_buffers(codec_.get());
  draining_ = false;
  finished_ = false;
  lastTicks_ = ticks;
}

std::optional<std::int64_t> MediaDecoder::keyFrameAtOrBefore(std::int64_t ticks) const {
  if (!stream_) return std::nullopt;
  AVStream* stream = stream_;
  // Searches the index already in memory, so neither the read position nor the decoder moves.
  // Without AVSEEK_FLAG_ANY the search considers key frames only.
  const int index = av_index_search_timestamp(stream, LibAv::streamPts(input_.get(), stream_, ticks), AVSEEK_FLAG_BACKWARD);
  if (index < 0) return std::nullopt;
  const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
  if (!entry) return std::nullopt;
  return LibAv::sourceTicks(input_.get(), stream_, entry->timestamp);
}

bool MediaDecoder::next(AVFrame* out) {
  if (!stream_ || finished_) return false;
  int badPackets = 0;
  for (;;) {
    // The decoder is emptied before another packet is read, since one packet can yield several
    // frames.
    int r = avcodec_receive_frame(codec_.get(), out);
    if (r == 0) {
      lastTicks_ = frameTicks(out) + frameLength(out);
      return true;
    }
    if (r == AVERROR_EOF) {
      finished_ = true;
      return false;
    }
    // The count is local, so each call starts again at 0; decode and send errors share it, and the
    // 65th throws.
    if (r != AVERROR(EAGAIN)) {
      if (++badPackets > tolerableBadPackets) throw LibAv::ReadError(unreadable, LibAv::errorText(r));
      continue;
    }
    r = av_read_frame(input_.get(), packet_.get());
    if (r == AVERROR_EOF || (r < 0 && input_->pb && avio_feof(input_->pb))) {
      // A null packet starts draining: the decoder gives out the frames it still holds, then
      // AVERROR_EOF.
      avcodec_send_packet(codec_.get(), nullptr);
      draining_ = true;
      continue;
    }
    if (r < 0) throw LibAv::ReadError(unreadable, LibAv::errorText(r));
    if (packet_->stream_index == stream_->index) {
      r = avcodec_send_packet(codec_.get(), packet_.get());
      if (r < 0 && r != AVERROR(EAGAIN) && ++badPackets > tolerableBadPackets)
        throw LibAv::ReadError(unreadable, LibAv::errorText(r));
    }
    av_packet_unref(packet_.get());
  }
}

std::int64_t MediaDecoder::frameTicks(const AVFrame* frame) const {
  const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  if (pts == AV_NOPTS_VALUE) return lastTicks_;
  return LibAv::sourceTicks(input_.get(), stream_, pts);
}

std::int64_t MediaDecoder::frameLength(const AVFrame* frame) const {
  if (frame->pkt_duration > 0) return av_rescale_q(frame->pkt_duration, stream_->time_base, LibAv::tickBase);
  // 1024 samples at 48000 Hz last 1920 ticks.
  if (stream_->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
    return av_rescale(frame->nb_samples, LibAv::ticksPerSecond, frame->sample_rate);
  // A picture at 25 frames per second lasts 3600 ticks; without a known rate it counts as 3000.
  const double rate = frameRate();
  return rate > 0 ? std::llround(double(LibAv::ticksPerSecond) / rate) : LibAv::ticksPerSecond / 30;
}
