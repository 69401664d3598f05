#pragma once

#include "Features/Captions/Media/CompositionVideoReader.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

// Reads a composition's frames on a thread of its own, a few frames ahead of
// whoever takes them. seek() may come at any time from the taking thread: the
// newest seek replaces any that has not begun, interrupts the decode under way,
// and every frame read for an earlier seek is thrown away. A read error reaches
// the taker at the frame where it happened. Stops when destroyed or when the
// given stop token is triggered.
class CompositionReadAhead {
public:
  static constexpr std::size_t defaultDepth = 6;

  // Opens the files at once (throws LibAv::ReadError); onFrame, if given, is
  // called on the reading thread after each frame queued; skip, if given, is
  // the reader's (CompositionVideoReader::setSkip), asked on the reading thread;
  // decoderThreads are the reader's.
  CompositionReadAhead(CaptionComposition composition, std::stop_token stop, CompositionVideoReader::Output output,
                       std::size_t depth = defaultDepth, std::function<void()> onFrame = {},
                       std::function<bool(std::int64_t)> skip = {}, int decoderThreads = 0);
  ~CompositionReadAhead();
  CompositionReadAhead(const CompositionReadAhead&) = delete;
  CompositionReadAhead& operator=(const CompositionReadAhead&) = delete;

  const CaptionComposition& composition() const { return composition_; }

  // Frames taken after this are the first at or after the output time.
  void seek(std::int64_t outputTicks);
  // Waits for the next frame; false after the last one. Rethrows a read error.
  bool next(CompositionFrame& out);
  // Without waiting: takes every queued frame whose time is at or before
  // outputTicks; out becomes the last of them. Returns how many were taken
  // (0 leaves out alone); all but the last are frames nobody saw.
  int takeUntil(std::int64_t outputTicks, CompositionFrame& out);
  // The time of the next frame, when one is queued.
  std::optional<std::int64_t> frontTicks() const;
  // Frames read and not yet taken.
  std::size_t queued() const;
  // True once the frames of the latest seek have all been read and taken.
  bool finished() const;
  // The read error of the latest seek, once every frame before it was taken.
  std::exception_ptr error() const;
  // Seeks that reached the file (for tests).
  int fileSeeks() const;

private:
  void produce(std::stop_token own, CompositionVideoReader& reader);
  bool interrupted() const;

  CaptionComposition composition_;
  std::size_t depth_;
  std::function<void()> onFrame_;
  CompositionVideoReader::Output output_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<CompositionFrame> queue_;
  std::optional<std::int64_t> pendingSeek_;
  std::uint64_t serial_ = 0;  // raised by every seek
  bool ended_ = false;
  std::exception_ptr error_;
  int fileSeeks_ = 0;

  std::stop_source own_;
  std::stop_callback<std::function<void()>> forward_;
  std::unique_ptr<CompositionVideoReader> reader_;
  std::jthread thread_;
};
