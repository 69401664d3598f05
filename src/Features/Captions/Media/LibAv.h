#pragma once

#include "Core/Errors.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Owning handles for the libav types the media readers and writers use, and
// the tick clock shared by compositions (90000 ticks per second).
namespace LibAv {

inline constexpr std::int64_t ticksPerSecond = 90000;
inline constexpr AVRational tickBase{1, 90000};

struct FormatInputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFreer {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFreer {
  void operator()(SwrContext* c) const { swr_free(&c); }
};

using InputContext = std::unique_ptr<AVFormatContext, FormatInputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, SwsFreer>;
using Resampler = std::unique_ptr<SwrContext, SwrFreer>;

Frame makeFrame();
// A picture of this format and size with its own (uninitialised) pixel memory:
// rows of `align` bytes (0: what this processor's vector code needs) and the
// padding after the last row that libav's vector code may touch.
Frame makeFrame(AVPixelFormat format, QSize size, int align = 0);
Packet makePacket();

// libav's own text for an error code.
QString errorText(int code);

// A media file that libav could not open or decode. The message is the user's
// sentence; detail() keeps libav's reason for whoever debugs it.
class ReadError : public TessikError {
public:
  ReadError(QString message, QString detail) : TessikError(std::move(message)), detail_(std::move(detail)) {}
  const QString& detail() const noexcept { return detail_; }

private:
  QString detail_;
};

// Opens a file for demuxing and reads its stream information; throws ReadError.
InputContext openInput(const QString& path);

// Opens a decoder for one stream with frame and slice threads, as many as
// libav chooses when threads is 0; throws ReadError.
CodecContext openDecoder(const AVStream* stream, int threads = 0);

// Seconds <-> ticks, rounding to the nearest tick.
std::int64_t ticksFromSeconds(double seconds);
inline double secondsFromTicks(std::int64_t ticks) { return double(ticks) / double(ticksPerSecond); }

// Source time of the file in ticks: stream timestamps less the file's start
// time, the same zero that the ffmpeg helper passes (and so the transcript) use.
std::int64_t sourceTicks(const AVFormatContext* format, const AVStream* stream, std::int64_t pts);
std::int64_t streamPts(const AVFormatContext* format, const AVStream* stream, std::int64_t ticks);

}
