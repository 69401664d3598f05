/*
 * Runs a CompositionVideoReader on its own thread and hands its frames over through queue_. mutex_
 * guards the queue, the pending seek, the end and the error; changed_ wakes both sides. seek()
 * just leaves a request and raises serial_, and produce() picks it up, reads with the lock
 * released and compares serial_ again before storing a result. Both the given token and the
 * destructor stop the thread through own_.
 */
#include "Features/Captions/Media/CompositionReadAhead.h"

#include "Core/Errors.h"

#include <utility>

CompositionReadAhead::CompositionReadAhead(CaptionComposition composition, std::stop_token stop,
                                           CompositionVideoReader::Output output, std::size_t depth,
                                           std::function<void()> onFrame, std::function<bool(std::int64_t)> skip,
                                           int decoderThreads)
    : composition_(std::move(composition)), depth_(std::max<std::size_t>(depth, 1)), onFrame_(std::move(onFrame)),
      output_(output), forward_(std::move(stop), [this] {
        // Runs inside the constructor when stop was already requested, so it may use just the
        // members declared before forward_. Locking before the notify keeps a waiter that has just
        // tested its condition from missing the wake-up.
        own_.request_stop();
        std::lock_guard lock(mutex_);
        changed_.notify_all();
      }) {
  reader_ = std::make_unique<CompositionVideoReader>(composition_, own_.get_token(), output_, decoderThreads);
  reader_->setSkip(std::move(skip));
  thread_ = std::jthread([this](std::stop_token) { produce(own_.get_token(), *reader_); });
}

CompositionReadAhead::~CompositionReadAhead() {
  {
    std::lock_guard lock(mutex_);
    own_.request_stop();
    changed_.notify_all();
  }
  // produce() ignores the jthread's own token, so without the stop on own_ this join could wait
  // for ever.
  if (thread_.joinable()) thread_.join();
}

void CompositionReadAhead::seek(std::int64_t outputTicks) {
  std::lock_guard lock(mutex_);
  pendingSeek_ = outputTicks;
  ++serial_;
  queue_.clear();
  ended_ = false;
  error_ = nullptr;
  changed_.notify_all();
}

bool CompositionReadAhead::next(CompositionFrame& out) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !queue_.empty() || ended_ || own_.stop_requested(); });
  // Queued frames go out first, even after an error or a stop. A stored error is thrown again by
  // later calls until seek() clears it.
  if (queue_.empty()) {
    if (error_) std::rethrow_exception(error_);
    if (own_.stop_requested() && !ended_) throw Cancelled();
    return false;
  }
  out = std::move(queue_.front());
  queue_.pop_front();
  changed_.notify_all();
  return true;
}

int CompositionReadAhead::takeUntil(std::int64_t outputTicks, CompositionFrame& out) {
  std::lock_guard lock(mutex_);
  int taken = 0;
  // With frames at 10, 20 and 30, a time of 25 takes two and leaves out at 20.
  while (!queue_.empty() && queue_.front().ticks <= outputTicks) {
    out = std::move(queue_.front());
    queue_.pop_front();
    ++taken;
  }
  if (taken) changed_.notify_all();
  return taken;
}

std::optional<std::int64_t> CompositionReadAhead::frontTicks() const {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  return queue_.front().ticks;
}

std::size_t CompositionReadAhead::queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// Also true after a read error, which sets ended_ as well; error() tells the cases apart.
bool CompositionReadAhead::finished() const {
  std::lock_guard lock(mutex_);
  return ended_ && queue_.empty() && !pendingSeek_;
}

std::exception_ptr CompositionReadAhead::error() const {
  std::lock_guard lock(mutex_);
  return queue_.empty() ? error_ : nullptr;
}

int CompositionReadAhead::fileSeeks() const {
  std::lock_guard lock(mutex_);
  return fileSeeks_;
}

bool CompositionReadAhead::interrupted() const {
  std::lock_guard lock(mutex_);
  return pendingSeek_.has_value();
}

void CompositionReadAhead::produce(std::stop_token own, CompositionVideoReader& reader) {
  // A newer seek stops the decode under way; the reader stays usable for it.
  reader.setInterrupt([this] { return interrupted(); });
  CompositionFrame frame;
  for (;;) {
    std::uint64_t serial = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] {
        return own.stop_requested() || pendingSeek_ || (!ended_ && queue_.size() < depth_);
      });
      if (own.stop_requested()) break;
      if (pendingSeek_) {
        reader.seek(*pendingSeek_);
        // Cleared before reading, or interrupted() would cancel the very read this seek asked for.
        pendingSeek_.reset();
      }
      serial = serial_;
    }
    bool more = false;
    std::exception_ptr failure;
    try {
      // Must run unlocked, because the interrupt check takes mutex_ itself.
      more = reader.next(frame);
    } catch (const Cancelled&) {
      if (own.stop_requested()) break;
      continue;  // interrupted by a seek
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      fileSeeks_ = reader.seekCount();
      // A seek came during the read, so its frame, end or error belongs to the old position.
      if (serial != serial_) continue;
      if (failure) {
        error_ = failure;
        ended_ = true;
      } else if (!more) {
        ended_ = true;
      } else {
        queue_.push_back(std::move(frame));
        frame = {};
      }
      changed_.notify_all();
    }
    // Called unlocked, so onFrame_ may call takeUntil() or seek() without a deadlock.
    if (more && onFrame_) onFrame_();
  }
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}
