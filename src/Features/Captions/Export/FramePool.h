#pragma once

#include "Features/Captions/Media/LibAv.h"

#include <QSize>

#include <memory>

extern "C" {
#include <libavutil/buffer.h>
}

// Frames of one pixel format and size whose planes come from buffer pools, so
// that a pass reuses the memory of the few frames it has in flight rather than
// allocating (and faulting in) a new frame each time. Safe to take from on any
// thread; frames may outlive the pool.
class FramePool {
public:
  FramePool(AVPixelFormat format, QSize size);

  AVPixelFormat format() const { return format_; }
  QSize size() const { return size_; }
  // A writable frame with unset contents.
  LibAv::Frame take();

private:
  struct PoolFreer {
    void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
  };

  AVPixelFormat format_;
  QSize size_;
  int linesizes_[4] = {};
  std::unique_ptr<AVBufferPool, PoolFreer> pools_[4];
};
