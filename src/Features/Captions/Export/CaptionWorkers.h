#pragma once

#include "Features/Captions/Export/CaptionBlender.h"
#include "Features/Captions/Export/FrameCaptions.h"
#include "Features/Captions/Export/FramePool.h"
#include "Features/Captions/Media/CompositionVideoReader.h"
#include "Features/Captions/Media/LibAv.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Puts the captions into a burned-in pass's frames on worker threads and hands
// the frames on in their order. Each worker is two threads: one draws with
// captions of its own (FrameCaptions::another: one renderer per thread), the
// other blends what was drawn, so that drawing the next frame overlaps
// blending this one. Frames without captions are passed on untouched; a
// captioned picture that nobody else holds any more is blended in place, any
// other into a copy. At most `window` frames are between the source and the
// taker at any time, and at most `copies` copies are alive at once, the one
// the taker holds until it asks for the next included, so memory stays flat
// however far the workers could run ahead.
class CaptionWorkers {
public:
  // The next decoded picture (yuv); false after the last. May throw.
  using Source = std::function<bool(CompositionFrame&)>;
  struct Output {
    std::int64_t ticks = 0;  // output time
    LibAv::Frame frame;      // yuv420p, for the encoder; its pts is not set
  };

  // workers is at most 1 when the captions cannot give another copy of themselves.
  CaptionWorkers(Source source, const FrameCaptions& captions, QSize frame, int workers, std::size_t window,
                 std::size_t copies = 0);  // 0: the window
  ~CaptionWorkers();
  CaptionWorkers(const CaptionWorkers&) = delete;
  CaptionWorkers& operator=(const CaptionWorkers&) = delete;

  // Waits for the next frame in order, letting go of the one out held; false
  // after the last. Rethrows the first error of the source or of a worker once
  // the frames before it are taken.
  bool next(Output& out);

  // How many workers a pass with these captions over frames of this size runs on this computer.
  static int workersFor(const FrameCaptions& captions, QSize frame);

private:
  // A frame drawn and waiting to be blended.
  struct Drawn {
    std::int64_t sequence = 0;
    CompositionFrame picture;
    CaptionBlender::Caption caption;
  };
  // What one drawing thread hands its blending thread, in order.
  struct Lane {
    std::deque<Drawn> drawn;
    bool closed = false;  // the drawing thread takes no more frames
  };

  void draw(FrameCaptions captions, Lane& lane);
  void blend(Lane& lane);

  Source source_;
  QSize size_;
  std::size_t window_;
  std::size_t copies_;
  FramePool pool_;  // shared by the workers: it keeps only as many frames as are in flight
  std::mutex sourceMutex_;  // one taker from the source at a time, in sequence order
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::int64_t, Output> done_;  // by sequence number
  std::int64_t taken_ = 0;               // sequence numbers handed to workers
  std::int64_t handed_ = 0;              // frames handed on by next()
  std::int64_t inFlight_ = 0;            // slots reserved by workers and not yet handed on
  bool ended_ = false;                   // the source has no more frames
  bool takerWaits_ = false;              // next() waits: the taker holds no frame of ours
  bool stopping_ = false;
  std::exception_ptr error_;
  std::deque<Lane> lanes_;  // one per worker; a deque keeps them in place
  std::vector<std::jthread> threads_;
};
