/*
 * Encodes frames and float samples with FFmpeg and muxes the packets into one file. The
 * constructor creates the muxer context, opens the encoders and their streams, then opens the file
 * and writes the header, which needs the streams in place. From then on both media take the same
 * path: a frame is sent to its encoder, drain() collects the packets that are ready, and
 * writePackets() passes them to the muxer. finish() flushes the sound, then the video, before the
 * trailer is written.
 */
#include "Features/Captions/Export/MediaWriter.h"

#include "Features/Captions/Export/CaptionExportError.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

const QString cannotSetUpVideo = QStringLiteral("Tessik couldn't set up the video encoder.");
const QString cannotSetUpProRes = QStringLiteral("Tessik couldn't set up the ProRes encoder.");
const QString cannotStart = QStringLiteral("Tessik couldn't start writing the file.");
const QString cannotWrite = QStringLiteral("Tessik couldn't write the file.");
const QString cannotFinish = QStringLiteral("Tessik couldn't finish the file.");

constexpr int aacBlock = 1024;

[[noreturn]] void fail(const QString& sentence) { throw CaptionExportError::failed(sentence); }

// Only labels the stream and converts no pixels, so frames handed to writeVideo must already be
// BT.709 in limited range.
void tagBt709(AVCodecContext* c) {
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->colorspace = AVCOL_SPC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
}

}

void MediaWriter::OutputCloser::operator()(AVFormatContext* c) const {
  // avformat_free_context does not close the file. pb is null if setup failed before avio_open, or
  // after finish() has closed it.
  if (c->pb) avio_closep(&c->pb);
  avformat_free_context(c);
}

MediaWriter::MediaWriter(const QString& path, VideoContainer container, const VideoStreamSettings& video,
                         std::optional<std::int64_t> audioBitrate)
    : audioFrame_(LibAv::makeFrame()) {
  AVFormatContext* raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  const char* muxer = container == VideoContainer::mp4 ? "mp4" : "mov";
  if (avformat_alloc_output_context2(&raw, nullptr, muxer, name.constData()) < 0 || !raw) fail(cannotStart);
  // Owned from here on: if a later step throws, ~MediaWriter does not run, but the members already
  // built are still destroyed.
  output_.reset(raw);

  openVideo(video);
  if (audioBitrate) openAudio(*audioBitrate);

  if (avio_open(&output_->pb, name.constData(), AVIO_FLAG_WRITE) < 0) fail(cannotStart);
  AVDictionary* options = nullptr;
  // The index at the front, for playback while downloading, only for MP4.
  if (container == VideoContainer::mp4) av_dict_set(&options, "movflags", "+faststart", 0);
  const int r = avformat_write_header(output_.get(), &options);
  // Freed before the result is checked, so a refused header does not leak the entries left in it.
  av_dict_free(&options);
  if (r < 0) fail(cannotStart);
}

MediaWriter::~MediaWriter() = default;

void MediaWriter::openVideo(const VideoStreamSettings& v) {
  const bool prores = v.encoder == VideoStreamSettings::Encoder::prores4444;
  const QString& refused = prores ? cannotSetUpProRes : cannotSetUpVideo;
  const char* encoderName = prores ? "prores_ks" : v.encoder == VideoStreamSettings::Encoder::hevc ? "libx265" : "libx264";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) fail(refused);
  video_.reset(avcodec_alloc_context3(codec));
  if (!video_) fail(refused);
  AVCodecContext* c = video_.get();
  format_ = prores ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
  c->width = v.size.width();
  c->height = v.size.height();
  c->pix_fmt = format_;
  // One tick is one frame, so a plain frame index serves as pts: at 1000/30000, frame 30 lies at
  // 30 * 1000 / 30000 = 1 second.
  c->time_base = v.frameDuration;
  c->framerate = av_inv_q(v.frameDuration);
  c->sample_aspect_ratio = {1, 1};
  // 0 lets each encoder choose: x264 and x265 run more threads than there are cores.
  c->thread_count = prores ? std::min(QThread::idealThreadCount(), 16) : 0;
  tagBt709(c);
  // Puts the codec's setup data in the file header instead of in the key frames. It has to be set
  // before avcodec_open2, which produces that data.
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (prores) {
    av_opt_set(c->priv_data, "profile", "4444", 0);
    av_opt_set(c->priv_data, "vendor", "apl0", 0);
    c->codec_tag = MKTAG('a', 'p', '4', 'h');
  } else {
    c->bit_rate = v.bitrate;
    // A key frame at least every two seconds.
    c->gop_size = std::max(1, int(std::lround(2.0 / av_q2d(v.frameDuration))));
    av_opt_set(c->priv_data, "preset", "veryfast", 0);
    if (v.encoder == VideoStreamSettings::Encoder::hevc) {
      av_opt_set(c->priv_data, "profile", "main", 0);
      av_opt_set(c->priv_data, "x265-params", "log-level=none", 0);
      // Names the HEVC sample entry whose parameter sets sit in the header; Apple's players expect
      // this one rather than hev1.
      c->codec_tag = MKTAG('h', 'v', 'c', '1');
    } else {
      av_opt_set(c->priv_data, "profile", "high", 0);
    }
  }
  if (avcodec_open2(c, codec, nullptr) < 0) fail(refused);
  videoStream_ = avformat_new_stream(output_.get(), nullptr);
  // Copied only after the encoder is open, because opening it fills in the extradata that the
  // muxer needs.
  if (!videoStream_ || avcodec_parameters_from_context(videoStream_->codecpar, c) < 0) fail(refused);
  videoStream_->time_base = c->time_base;
  videoStream_->avg_frame_rate = c->framerate;
}

// Works on a local context and sets audio_ and audioStream_ together at the very end. Each early
// return therefore leaves audio_ null, and encodeAudio and finishAudio then hand back no packets.
void MediaWriter::openAudio(std::int64_t bitrate) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return;
  LibAv::CodecContext context(avcodec_alloc_context3(codec));
  if (!context) return;
  AVCodecContext* c = context.get();
  c->sample_rate = sampleRate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = bitrate;
  c->time_base = {1, sampleRate};
  av_channel_layout_default(&c->ch_layout, channels);
  if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // A refused sound encoder leaves the file without sound, not failed.
  if (avcodec_open2(c, codec, nullptr) < 0) return;
  AVStream* stream = avformat_new_stream(output_.get(), nullptr);
  if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) return;
  stream->time_base = c->time_base;
  audioStream_ = stream;
  audio_ = std::move(context);
}

// One frame sent may yield no packet, while the encoder looks ahead, or several. The loop ends
// with EAGAIN when the encoder wants more input, and with EOF once it has been flushed.
void MediaWriter::drain(AVCodecContext* codec, AVStream* stream, std::vector<LibAv::Packet>& into) {
  for (;;) {
    LibAv::Packet packet = LibAv::makePacket();
    const int r = avcodec_receive_packet(codec, packet.get());
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
    if (r < 0) fail(cannotWrite);
    // The muxer may replace a stream's time base when it writes the header. If it chose 1/30000,
    // pts 30 in a base of 1000/30000 becomes 30000.
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    into.push_back(std::move(packet));
  }
}

// The muxer takes over each packet's data and may hold it back to order the two streams by time,
// so clear() only frees emptied packets.
void MediaWriter::writePackets(std::vector<LibAv::Packet>& packets) {
  for (LibAv::Packet& packet : packets)
    if (av_interleaved_write_frame(output_.get(), packet.get()) < 0) fail(cannotWrite);
  packets.clear();
}

void MediaWriter::writeVideo(AVFrame* frame) {
  frame->pts = videoIndex_++;
  // A decoded frame keeps its source's picture type, which libx264 would obey;
  // the encoder places its own key frames.
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  // The previous call drained the encoder until it asked for input, so it has room for this frame.
  if (avcodec_send_frame(video_.get(), frame) < 0) fail(cannotWrite);
  drain(video_.get(), videoStream_, videoPackets_);
  writePackets(videoPackets_);
}

void MediaWriter::writeAudio(const float* interleaved, std::int64_t frames) {
  std::vector<LibAv::Packet> packets = encodeAudio(interleaved, frames);
  writePackets(packets);
}

std::vector<LibAv::Packet> MediaWriter::encodeAudio(const float* interleaved, std::int64_t frames) {
  std::vector<LibAv::Packet> packets;
  if (!audio_ || frames <= 0) return packets;
  pending_.insert(pending_.end(), interleaved, interleaved + frames * channels);
  audioQueued_ += frames;
  std::size_t used = 0;
  // `used` counts floats, not sample frames: a block is 1024 * 2 = 2048 of them. Of 1500 frames
  // queued, 1024 are encoded and 476 (952 floats) wait for the next call.
  for (; pending_.size() - used >= std::size_t(aacBlock * channels); used += aacBlock * channels)
    encodeAudioBlock(pending_.data() + used, aacBlock, packets);
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(used));
  return packets;
}

void MediaWriter::encodeAudioBlock(const float* samples, int frames, std::vector<LibAv::Packet>& into) {
  AVFrame* f = audioFrame_.get();
  // The encoder may still hold the last block's buffer. Dropping our reference and allocating a
  // new one keeps those samples from being overwritten; it also resets the fields, so they are set
  // again each time.
  av_frame_unref(f);
  f->nb_samples = frames;
  f->format = AV_SAMPLE_FMT_FLTP;
  f->sample_rate = sampleRate;
  av_channel_layout_copy(&f->ch_layout, &audio_->ch_layout);
  if (av_frame_get_buffer(f, 0) < 0) fail(cannotWrite);
  for (int c = 0; c < channels; ++c) {
    auto* plane = reinterpret_cast<float*>(f->extended_data[c]);
    // Interleaved to planar: frame 3 of channel 1 is read from index 3 * 2 + 1 = 7.
    for (int i = 0; i < frames; ++i) plane[i] = samples[std::size_t(i * channels + c)];
  }
  // Counted in samples, matching the 1/48000 time base: full blocks start at 0, 1024, 2048 and so
  // on.
  f->pts = audioPts_;
  audioPts_ += frames;
  if (avcodec_send_frame(audio_.get(), f) < 0) fail(cannotWrite);
  drain(audio_.get(), audioStream_, into);
}

std::vector<LibAv::Packet> MediaWriter::finishAudio() {
  std::vector<LibAv::Packet> packets;
  if (!audio_ || audioFinished_) return packets;
  // Set before the work, so the encoder is flushed once and a later finish() gets no packets from
  // here.
  audioFinished_ = true;
  const int rest = int(pending_.size() / channels);
  if (rest > 0) {
    // Only the last block may be shorter than 1024 frames, so no sound can be encoded after this.
    encodeAudioBlock(pending_.data(), rest, packets);
    pending_.clear();
  }
  if (avcodec_send_frame(audio_.get(), nullptr) < 0) fail(cannotFinish);
  drain(audio_.get(), audioStream_, packets);
  return packets;
}

// Packets that finishAudio returned on another thread must be written before this call, since
// nothing can follow the trailer. finished_ is set last, so only a file that was completed turns a
// second call into a no-op.
void MediaWriter::finish() {
  if (finished_) return;
  std::vector<LibAv::Packet> sound = finishAudio();
  writePackets(sound);
  if (avcodec_send_frame(video_.get(), nullptr) < 0) fail(cannotFinish);
  drain(video_.get(), videoStream_, videoPackets_);
  writePackets(videoPackets_);
  if (av_write_trailer(output_.get()) < 0) fail(cannotFinish);
  // Closing flushes the last buffered bytes, so a write error can first show up here. It also
  // nulls pb, which keeps OutputCloser from closing it again.
  if (avio_closep(&output_->pb) < 0) fail(cannotFinish);
  finished_ = true;
}
