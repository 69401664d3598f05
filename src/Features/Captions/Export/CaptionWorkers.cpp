#include "Features/Captions/Export/CaptionWorkers.h"

#include "Features/Captions/Export/CaptionBlender.h"
#include "Features/Captions/Export/FramePool.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr int mostWorkers = 4;

// A writable copy of a frame, pixels and properties, in memory from the pool
// when it has the pool's shape.
LibAv::Frame copyOf(const AVFrame* source, FramePool& pool) {
  const QSize size(source->width, source->height);
  LibAv::Frame copy = pool.format() == source->format && pool.size() == size
                          ? pool.take()
                          : LibAv::makeFrame(AVPixelFormat(source->format), size);
  if (av_frame_copy(copy.get(), source) < 0 || av_frame_copy_props(copy.get(), source) < 0) throw std::bad_alloc();
  return copy;
}

// Whether this handle is the only one on the picture and the picture the only
// one on its memory (a decoded picture the decoder no longer refers to): then
// writing into it changes nothing anyone else sees.
bool soleWritable(const std::shared_ptr<AVFrame>& picture) {
  return picture && picture.use_count() == 1 && av_frame_is_writable(picture.get());
}

}

int CaptionWorkers::workersFor(const FrameCaptions& captions, QSize frame) {
  if (!captions.area || !captions.paint || !captions.another) return 1;
  // The encoder keeps most cores busy; a quarter of them draw and blend. Each
  // worker's caption images grow with the frame, and the larger the frame the
  // slower the encoder: from 4K on, one worker (drawing and blending on a
  // thread each) keeps up with it.
  const double pixels = double(frame.width()) * frame.height();
  const int byMemory = pixels >= 3840.0 * 2160 * 0.9 ? 1 : mostWorkers;
  return std::clamp(QThread::idealThreadCount() / 4, 1, byMemory);
}

CaptionWorkers::CaptionWorkers(Source source, const FrameCaptions& captions, QSize frame, int workers,
                               std::size_t window, std::size_t copies)
    : source_(std::move(source)), size_(frame), window_(std::max<std::size_t>(window, 1)),
      copies_(copies == 0 ? window_ : copies),
      pool_(AV_PIX_FMT_YUV420P, frame.expandedTo(QSize(2, 2))) {
  if (!captions.another) workers = 1;
  workers = std::max(workers, 1);
  // The copies are made here, on the calling thread, before any worker starts.
  // Every worker draws with copies of its own where there are any: what a
  // worker thread keeps of its drawing (glyphs and their font faces) is gone
  // with the thread, so the given captions, which outlive this pass and may
  // draw another, never draw here.
  std::vector<FrameCaptions> own;
  for (int i = 0; i < workers; ++i) own.push_back(captions.another ? captions.another() : captions);
  threads_.reserve(2 * own.size());
  for (FrameCaptions& c : own) {
    Lane& lane = lanes_.emplace_back();
    threads_.emplace_back([this, c = std::move(c), &lane] { draw(c, lane); });
    threads_.emplace_back([this, &lane] { blend(lane); });
  }
}

CaptionWorkers::~CaptionWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  threads_.clear();  // joins
}

void CaptionWorkers::draw(FrameCaptions captions, Lane& lane) {
  CaptionBlender::Taker taker;
  try {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || ended_ || error_ || std::size_t(inFlight_) < window_; });
        if (stopping_ || ended_ || error_) break;
        ++inFlight_;
      }
      Drawn d;
      {
        std::lock_guard take(sourceMutex_);
        const bool got = source_(d.picture);
        std::lock_guard lock(mutex_);
        if (!got) {
          ended_ = true;
          --inFlight_;
          changed_.notify_all();
          break;
        }
        d.sequence = taken_++;
      }
      const double t = LibAv::secondsFromTicks(d.picture.ticks);
      const QRect area = captions.areaWithin(t, size_);
      if (!area.isEmpty()) d.caption = taker.take(captions, t, area, size_);
      std::lock_guard lock(mutex_);
      lane.drawn.push_back(std::move(d));
      changed_.notify_all();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  lane.closed = true;
  changed_.notify_all();
}

void CaptionWorkers::blend(Lane& lane) {
  CaptionBlender blender;
  try {
    for (;;) {
      Drawn d;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || error_ || !lane.drawn.empty() || lane.closed; });
        if (stopping_ || error_ || lane.drawn.empty()) return;
        d = std::move(lane.drawn.front());
        lane.drawn.pop_front();
      }
      Output out;
      out.ticks = d.picture.ticks;
      if (!d.caption.area.isEmpty()) {
        if (soleWritable(d.picture.yuv)) {
          // Nobody else sees this picture any more: the captions go straight into it.
          out.frame = LibAv::makeFrame();
          av_frame_move_ref(out.frame.get(), d.picture.yuv.get());
        } else {
          {
            // Copied only when it is among the next frames the taker waits for,
            // and the copies alive (the one the taker holds among them) stay
            // within bounds; the very next is always copied once the taker
            // waits for it: no lane waits on another.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
              const std::int64_t held = takerWaits_ ? 0 : 1;
              return stopping_ || error_ || d.sequence < handed_ + std::int64_t(copies_) - held;
            });
            if (stopping_ || error_) return;
          }
          // The reader or the decoder still holds the picture: the captions go into a copy.
          out.frame = copyOf(d.picture.yuv.get(), pool_);
        }
        d.picture = {};
        blender.blend(out.frame.get(), d.caption);
      } else {
        out.frame = LibAv::makeFrame();
        if (av_frame_ref(out.frame.get(), d.picture.yuv.get()) < 0) throw std::bad_alloc();
      }
      const std::int64_t sequence = d.sequence;
      d = {};
      std::lock_guard lock(mutex_);
      done_.emplace(sequence, std::move(out));
      changed_.notify_all();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    if (!error_) error_ = std::current_exception();
    changed_.notify_all();
  }
}

bool CaptionWorkers::next(Output& out) {
  out = {};  // the frame handed out last, if the caller still holds it
  std::unique_lock lock(mutex_);
  takerWaits_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] {
    return done_.count(handed_) || error_ || (ended_ && handed_ == taken_);
  });
  takerWaits_ = false;
  if (auto hit = done_.find(handed_); hit != done_.end()) {
    out = std::move(hit->second);
    done_.erase(hit);
    ++handed_;
    --inFlight_;
    changed_.notify_all();
    return true;
  }
  if (error_) std::rethrow_exception(error_);
  return false;
}
