#pragma once

#include "Features/Captions/Media/CaptionComposition.h"
#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Media/MediaDecoder.h"
#include "Features/Captions/Media/VideoFrameScaler.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// One output frame of a composition.
struct CompositionFrame {
  std::int64_t index = 0;  // frame number on the output time line
  std::int64_t ticks = 0;  // its output time
  QImage image;            // render size, Format_ARGB32_Premultiplied, opaque (Output::image)
  // render size, yuv420p BT.709 (Output::yuv); the reader keeps using it: ref it into a
  // frame of your own before changing anything, pts included.
  std::shared_ptr<AVFrame> yuv;
  bool picture = false;    // false: black, the composition has no picture here
  bool missing = false;    // black because the file ended before its track said it would
  bool skipped = false;    // decoded but not converted: it was too late to be shown (no image, no yuv)
};

// Reads a composition's picture as frames at i x frame duration on the output
// time line. It seeks per segment (key frame, then forward to the exact frame)
// and decodes forward across short cuts. Sequential for export; seek() at any
// time for preview. A stop request makes the next read throw Cancelled.
class CompositionVideoReader {
public:
  // image for showing and drawing on (preview); yuv for encoding (export).
  enum class Output { image, yuv };

  // `decoderThreads`: the picture decoder's (0: libav's own choice).
  explicit CompositionVideoReader(CaptionComposition composition, std::stop_token stop = {},
                                  Output output = Output::image, int decoderThreads = 0);

  const CaptionComposition& composition() const { return composition_; }
  // The next frame read is the first at or after the output time.
  void seek(std::int64_t outputTicks);
  // false after the last frame. Throws LibAv::ReadError or Cancelled.
  bool next(CompositionFrame& out);
  // How often the file was sought (for tests and benchmarks).
  int seekCount() const { return seeks_; }
  // Asked before each decoded frame; true makes the read under way throw
  // Cancelled. The reader stays usable: seek() and read again.
  void setInterrupt(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
  // Asked with each picture's output time; true leaves the picture unconverted
  // (a player drops a frame that is already late before paying for it).
  void setSkip(std::function<bool(std::int64_t ticks)> skip) { skip_ = std::move(skip); }

private:
  const AVFrame* pictureAt(std::int64_t source);
  bool wantsSeek(std::int64_t source) const;
  bool advance();
  const QImage& black();
  std::shared_ptr<AVFrame> blackYuv();

  CaptionComposition composition_;
  std::stop_token stop_;
  std::function<bool()> interrupt_;
  std::function<bool(std::int64_t)> skip_;
  std::unique_ptr<MediaDecoder> decoder_;
  std::unique_ptr<VideoFrameScaler> scaler_;
  LibAv::Frame current_, pending_;
  bool haveCurrent_ = false, havePending_ = false, ended_ = false, positioned_ = false;
  std::int64_t currentTicks_ = 0, currentEnd_ = 0, pendingTicks_ = 0, soughtTicks_ = 0;
  std::int64_t nextIndex_ = 0;
  int segment_ = 0;
  int seeks_ = 0;
  Output output_;
  QImage black_;
  QImage converted_;
  std::shared_ptr<AVFrame> blackYuv_, convertedYuv_;
  std::optional<std::int64_t> convertedTicks_;
};
