/*
 * Works out one frame shape's plane layout once, then builds frames from a buffer pool per plane,
 * where each buffer returns when its last reference goes.
 */
#include "Features/Captions/Export/FramePool.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Rows start on 64-byte boundaries, as av_frame_get_buffer lays them out for SIMD code.
constexpr int rowAlignment = 64;

}

FramePool::FramePool(AVPixelFormat format, QSize size) : format_(format), size_(size) {
  if (av_image_fill_linesizes(linesizes_, format, FFALIGN(size.width(), rowAlignment)) < 0) throw std::bad_alloc();
  ptrdiff_t strides[4];
  // Padding the width alone is not enough: 1080 becomes 1088, but yuv420p chroma rows are then 544
  // bytes, rounded here to 576.
  for (int p = 0; p < 4; ++p) strides[p] = linesizes_[p] = FFALIGN(linesizes_[p], rowAlignment);
  size_t bytes[4] = {};
  if (av_image_fill_plane_sizes(bytes, format, size.height(), strides) < 0) throw std::bad_alloc();
  // Planes the format lacks keep a null pool, which ends the loop in take().
  for (int p = 0; p < 4 && bytes[p] > 0; ++p) {
    pools_[p].reset(av_buffer_pool_init(bytes[p] + AV_INPUT_BUFFER_PADDING_SIZE, nullptr));
    if (!pools_[p]) throw std::bad_alloc();
  }
}

// Pixels start out undefined or left from earlier use, so the caller must overwrite them.
LibAv::Frame FramePool::take() {
  LibAv::Frame f = LibAv::makeFrame();
  f->format = format_;
  f->width = size_.width();
  f->height = size_.height();
  for (int p = 0; p < 4 && pools_[p]; ++p) {
    f->buf[p] = av_buffer_pool_get(pools_[p].get());
    if (!f->buf[p]) throw std::bad_alloc();
    f->data[p] = f->buf[p]->data;
    f->linesize[p] = linesizes_[p];
  }
  f->extended_data = f->data;
  return f;
}
