#include "Features/Captions/Media/CompositionVideoReader.h"

#include "Core/Errors.h"

#include <cstring>
#include <utility>

namespace {

// Gaps up to this are decoded through rather than sought over, whatever the index says.
constexpr std::int64_t shortGap = LibAv::ticksPerSecond / 2;
// Without an index, gaps beyond this are sought over.
constexpr std::int64_t longGap = 2 * LibAv::ticksPerSecond;
// Output times are rounded to ticks; a frame this close ahead still counts as shown.
constexpr std::int64_t roundingSlack = 1;

}

CompositionVideoReader::CompositionVideoReader(CaptionComposition composition, std::stop_token stop, Output output,
                                               int decoderThreads)
    : composition_(std::move(composition)), stop_(std::move(stop)), current_(LibAv::makeFrame()),
      pending_(LibAv::makeFrame()), output_(output) {
  if (composition_.picture && composition_.transform) {
    decoder_ = std::make_unique<MediaDecoder>(composition_.picture->path, AVMEDIA_TYPE_VIDEO, decoderThreads);
    if (!decoder_->hasStream()) decoder_.reset();
  }
  if (decoder_)
    scaler_ = std::make_unique<VideoFrameScaler>(composition_.transform->geometry(), composition_.transform->crop,
                                                 composition_.renderSize.toSize());
}

void CompositionVideoReader::seek(std::int64_t outputTicks) {
  nextIndex_ = composition_.frameAtOrAfter(outputTicks);
  segment_ = 0;
}

const QImage& CompositionVideoReader::black() {
  if (black_.isNull()) {
    black_ = QImage(composition_.renderSize.toSize().expandedTo(QSize(2, 2)), QImage::Format_ARGB32_Premultiplied);
    black_.fill(Qt::black);
  }
  return black_;
}

std::shared_ptr<AVFrame> CompositionVideoReader::blackYuv() {
  if (!blackYuv_) {
    blackYuv_ = LibAv::makeFrame(AV_PIX_FMT_YUV420P, composition_.renderSize.toSize().expandedTo(QSize(2, 2)));
    AVFrame* f = blackYuv_.get();
    const int values[3] = {16, 128, 128};
    for (int p = 0; p < 3; ++p) {
      const int rows = p ? (f->height + 1) / 2 : f->height;
      std::memset(f->data[p], values[p], std::size_t(f->linesize[p]) * std::size_t(rows));
    }
  }
  return blackYuv_;
}

bool CompositionVideoReader::advance() {
  if (stop_.stop_requested() || (interrupt_ && interrupt_())) throw Cancelled();
  if (havePending_ || ended_) return havePending_;
  if (!decoder_->next(pending_.get())) {
    ended_ = true;
    return false;
  }
  pendingTicks_ = decoder_->frameTicks(pending_.get());
  havePending_ = true;
  return true;
}

bool CompositionVideoReader::wantsSeek(std::int64_t source) const {
  if (!positioned_) return true;
  if (haveCurrent_ && source < currentTicks_ - roundingSlack) return true;
  // Nothing decoded since the last seek (a read interrupted early): only a time
  // before that seek's needs another.
  if (!haveCurrent_) return source < soughtTicks_ - roundingSlack;
  if (ended_) return source < currentTicks_;
  const std::int64_t position = havePending_ ? pendingTicks_ : currentEnd_;
  if (source - position <= shortGap) return false;
  if (auto key = decoder_->keyFrameAtOrBefore(source)) return *key > position;
  return source - position > longGap;
}

const AVFrame* CompositionVideoReader::pictureAt(std::int64_t source) {
  if (wantsSeek(source)) {
    decoder_->seek(source);
    soughtTicks_ = source;
    ++seeks_;
    positioned_ = true;
    haveCurrent_ = havePending_ = ended_ = false;
  }
  while (advance() && pendingTicks_ <= source + roundingSlack) {
    std::swap(current_, pending_);
    // The picture before is not shown again: let go of it now rather than when the
    // next one is decoded over it, so that whoever took it last holds it alone.
    av_frame_unref(pending_.get());
    currentTicks_ = pendingTicks_;
    currentEnd_ = currentTicks_ + decoder_->frameLength(current_.get());
    haveCurrent_ = true;
    havePending_ = false;
  }
  if (haveCurrent_) {
    // Past the last frame's end the track has no picture.
    if (ended_ && source >= currentEnd_) return nullptr;
    return current_.get();
  }
  // The first frame after a seek lies beyond the time: show it rather than nothing.
  return havePending_ ? pending_.get() : nullptr;
}

bool CompositionVideoReader::next(CompositionFrame& out) {
  if (stop_.stop_requested()) throw Cancelled();
  const std::int64_t ticks = composition_.frameTicks(nextIndex_);
  if (nextIndex_ >= composition_.frameCount()) return false;
  out.index = nextIndex_++;
  out.ticks = ticks;
  out.picture = false;
  out.missing = false;
  out.skipped = false;

  const auto& segments = composition_.segments;
  if (segment_ < 0 || std::size_t(segment_) >= segments.size() || ticks < segments[segment_].outputStart ||
      ticks >= segments[segment_].outputStart + segments[segment_].length())
    segment_ = composition_.segmentAt(ticks);
  const AVFrame* frame = nullptr;
  std::int64_t source = 0;
  if (decoder_ && segment_ >= 0) {
    const CompositionSegment& s = segments[segment_];
    source = s.start + (ticks - s.outputStart);
    if (composition_.picture->covers(source)) frame = pictureAt(source);
  }
  const bool yuv = output_ == Output::yuv;
  if (!frame && decoder_ && segment_ >= 0 && composition_.picture->covers(source)) {
    // A file cut short: its track claims pictures that are not there (two frames of slack for rounding).
    const std::int64_t slack = 2 * composition_.frameTicks(1);
    out.missing = composition_.picture->end && source + slack < *composition_.picture->end;
  }
  if (!frame) {
    if (yuv)
      out.yuv = blackYuv();
    else
      out.image = black();
    return true;
  }
  if (skip_ && skip_(ticks)) {
    out.image = QImage();
    out.yuv.reset();
    out.picture = out.skipped = true;
    return true;
  }
  const std::int64_t frameTicks = decoder_->frameTicks(frame);
  if (!convertedTicks_ || *convertedTicks_ != frameTicks) {
    // Let go of the previous picture first, so that its memory can be reused.
    out.image = QImage();
    converted_ = QImage();
    if (yuv)
      convertedYuv_ = scaler_->convertToYuv(frame);
    else
      converted_ = scaler_->convert(frame);
    convertedTicks_ = frameTicks;
  }
  if (yuv)
    out.yuv = convertedYuv_;
  else
    out.image = converted_;
  out.picture = true;
  return true;
}
