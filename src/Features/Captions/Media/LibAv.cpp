/*
 * Turns libav's C calls for opening, allocating and time conversion into owning handles and
 * exceptions, so callers need not check for null or negative codes. openInput yields the demuxer,
 * openDecoder builds a decoder for one of its streams, and makeFrame and makePacket supply what
 * passes between them. sourceTicks and streamPts convert in opposite directions between a stream's
 * own time base and ticks counted from the file's start.
 */
#include "Features/Captions/Media/LibAv.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

namespace LibAv {

namespace {

const QString unreadable = QStringLiteral("Tessik couldn't read this video.");

[[noreturn]] void fail(const QString& what, int code) {
  throw ReadError(unreadable, what + QStringLiteral(": ") + errorText(code));
}

// In libav's microsecond units. An unknown start counts as 0, so the conversions below then leave
// timestamps unshifted.
std::int64_t fileStart(const AVFormatContext* format) {
  return format->start_time == AV_NOPTS_VALUE ? 0 : format->start_time;
}

}

Frame makeFrame() {
  Frame f(av_frame_alloc());
  if (!f) throw std::bad_alloc();
  return f;
}

Frame makeFrame(AVPixelFormat format, QSize size, int align) {
  Frame f = makeFrame();
  f->format = format;
  f->width = size.width();
  f->height = size.height();
  // The buffer's size is worked out from the three fields above, so they must be set first.
  if (av_frame_get_buffer(f.get(), align) < 0) throw std::bad_alloc();
  return f;
}

Packet makePacket() {
  Packet p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

QString errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

InputContext openInput(const QString& path) {
  // The program writes no log; libav's own messages would only reach stderr.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  if (!QFileInfo(path).isFile()) throw ReadError(unreadable, path + QStringLiteral(": no such file"));
  AVFormatContext* raw = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (int r = avformat_open_input(&raw, name.constData(), nullptr, nullptr); r < 0) fail(path, r);
  // On failure avformat_open_input frees the context itself, so the handle takes ownership only
  // after success.
  InputContext input(raw);
  if (int r = avformat_find_stream_info(input.get(), nullptr); r < 0) fail(path, r);
  return input;
}

CodecContext openDecoder(const AVStream* stream, int threads) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) throw ReadError(unreadable, QStringLiteral("no decoder for %1").arg(avcodec_get_name(stream->codecpar->codec_id)));
  CodecContext context(avcodec_alloc_context3(codec));
  if (!context) throw std::bad_alloc();
  if (int r = avcodec_parameters_to_context(context.get(), stream->codecpar); r < 0) fail(QStringLiteral("decoder"), r);
  // avcodec_parameters_to_context does not carry the time base over; the decoder needs it to read
  // packet timestamps.
  context->pkt_timebase = stream->time_base;
  // 0 is libav's own choice, as the ffmpeg program makes it: a thread more than there are cores, at most 16.
  context->thread_count = std::max(threads, 0);
  context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (int r = avcodec_open2(context.get(), codec, nullptr); r < 0) fail(QStringLiteral("decoder"), r);
  return context;
}

std::int64_t ticksFromSeconds(double seconds) {
  // llround has no usable result for NaN or infinity.
  if (!std::isfinite(seconds)) return 0;
  return std::llround(seconds * double(ticksPerSecond));
}

std::int64_t sourceTicks(const AVFormatContext* format, const AVStream* stream, std::int64_t pts) {
  // A 90 kHz pts of 180000 in a file starting at 1400000 microseconds gives 180000 - 126000 =
  // 54000 ticks, or 0.6 s.
  return av_rescale_q(pts, stream->time_base, tickBase) - av_rescale_q(fileStart(format), AV_TIME_BASE_Q, tickBase);
}

std::int64_t streamPts(const AVFormatContext* format, const AVStream* stream, std::int64_t ticks) {
  return av_rescale_q(ticks + av_rescale_q(fileStart(format), AV_TIME_BASE_Q, tickBase), tickBase, stream->time_base);
}

}
