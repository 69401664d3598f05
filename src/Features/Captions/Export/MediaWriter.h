#pragma once

#include "Features/Captions/Export/VideoExportOptions.h"
#include "Features/Captions/Media/LibAv.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The picture stream of an output file.
struct VideoStreamSettings {
  enum class Encoder { h264, hevc, prores4444 };
  Encoder encoder = Encoder::h264;
  QSize size;
  AVRational frameDuration{1000, 30000};  // seconds per frame
  std::int64_t bitrate = 0;               // bits per second; unused by ProRes
};

// Encodes and muxes one output file: H.264 (High), HEVC (Main) or ProRes 4444
// with alpha, plus optional AAC sound at 48 kHz stereo, into MP4 (index at the
// front) or QuickTime. Failures throw CaptionExportError::failed with the
// sentence for the step that failed; a writer that is not finished leaves a
// partial file that the caller discards.
class MediaWriter {
public:
  static constexpr int sampleRate = 48000;
  static constexpr int channels = 2;

  MediaWriter(const QString& path, VideoContainer container, const VideoStreamSettings& video,
              std::optional<std::int64_t> audioBitrate);
  ~MediaWriter();
  MediaWriter(const MediaWriter&) = delete;
  MediaWriter& operator=(const MediaWriter&) = delete;

  // What writeVideo takes: yuv420p for H.264 and HEVC, yuva444p10le for ProRes.
  AVPixelFormat pixelFormat() const { return format_; }
  bool hasAudio() const { return audio_ != nullptr; }
  // Seconds of sound handed to writeAudio so far.
  double audioSeconds() const { return double(audioQueued_) / sampleRate; }

  // One frame of the writer's pixel format and size at the next frame index
  // (its pts and picture type are set here); the frame is not kept.
  void writeVideo(AVFrame* frame);
  // Interleaved 32-bit float sample frames, in order.
  void writeAudio(const float* interleaved, std::int64_t frames);
  // Drains both encoders and completes the file.
  void finish();

  // The sound encoder may run on a thread of its own, one call at a time:
  // encodeAudio and finishAudio touch only its state and hand back packets for
  // writePackets, which the video's thread calls in their order. writeAudio is
  // writePackets(encodeAudio(...)); finish() finishes the sound first unless
  // finishAudio was called.
  std::vector<LibAv::Packet> encodeAudio(const float* interleaved, std::int64_t frames);
  std::vector<LibAv::Packet> finishAudio();
  void writePackets(std::vector<LibAv::Packet>& packets);

private:
  void openVideo(const VideoStreamSettings& video);
  void openAudio(std::int64_t bitrate);
  void drain(AVCodecContext* codec, AVStream* stream, std::vector<LibAv::Packet>& into);
  void encodeAudioBlock(const float* samples, int frames, std::vector<LibAv::Packet>& into);

  struct OutputCloser {
    void operator()(AVFormatContext* c) const;
  };
  std::unique_ptr<AVFormatContext, OutputCloser> output_;
  LibAv::CodecContext video_, audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVPixelFormat format_ = AV_PIX_FMT_YUV420P;
  std::vector<LibAv::Packet> videoPackets_;
  LibAv::Frame audioFrame_;
  std::vector<float> pending_;  // interleaved samples not yet a whole AAC block
  std::int64_t videoIndex_ = 0;
  std::int64_t audioPts_ = 0;
  std::int64_t audioQueued_ = 0;
  bool audioFinished_ = false;
  bool finished_ = false;
};
