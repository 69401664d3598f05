#pragma once

#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Media/PictureGeometry.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// Decodes the first stream of one media type of a file, forward from any
// source time. Times are ticks on the file's source time line (0 = the file's
// start). Not thread-safe; one decoder per reading thread.
class MediaDecoder {
public:
  // Throws LibAv::ReadError when the file cannot be opened or its stream has
  // no decoder. A file without a stream of that type opens with hasStream() false.
  // `threads` as LibAv::openDecoder takes them (0: libav's own choice).
  MediaDecoder(const QString& path, AVMediaType type, int threads = 0);

  bool hasStream() const { return stream_ != nullptr; }
  const AVStream* stream() const { return stream_; }
  const AVCodecContext* codec() const { return codec_.get(); }

  // The stream's time range in source ticks, as far as the container tells it:
  // the first timestamp (0 when unknown) and the end (nullopt when unknown).
  std::int64_t startTicks() const;
  std::optional<std::int64_t> endTicks() const;

  // Picture only: the coded size, how it is shown (aspect, mirror and the
  // clockwise quarter turn that stands it upright) and the upright size in
  // square pixels.
  QSize codedSize() const;
  const PictureGeometry& geometry() const { return geometry_; }
  int rotation() const { return geometry_.rotation; }
  QSize displaySize() const;
  // Frames per second as the container states it; 0 when it states none.
  double frameRate() const;

  // Moves to the key frame at or before the time; next() then decodes forward
  // from it. Throws LibAv::ReadError when the file cannot seek at all.
  void seek(std::int64_t ticks);
  // Source ticks of the key frame at or before the time, from the file's
  // index; nullopt when the file has no index there.
  std::optional<std::int64_t> keyFrameAtOrBefore(std::int64_t ticks) const;
  // The next frame in presentation order into out (replacing its contents);
  // false at the end of the stream. Throws LibAv::ReadError when the file
  // keeps failing to read or decode.
  bool next(AVFrame* out);
  // Source ticks of a frame returned by next(), and its length in ticks
  // (the stream's nominal frame or sample length when the packet has none).
  std::int64_t frameTicks(const AVFrame* frame) const;
  std::int64_t frameLength(const AVFrame* frame) const;

private:
  LibAv::InputContext input_;
  AVStream* stream_ = nullptr;
  LibAv::CodecContext codec_;
  LibAv::Packet packet_;
  PictureGeometry geometry_;
  bool draining_ = false;
  bool finished_ = false;
  std::int64_t lastTicks_ = 0;
};
