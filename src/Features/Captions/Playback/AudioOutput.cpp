/*
 * Keeps interleaved sample frames in a ring, with one mutex held through each operation. Positions
 * and counts are in frames and are multiplied by the channel count only to reach the floats. The
 * queued frames start at head_ and run for size_, so a full ring and an empty one stay distinct.
 */
#include "Features/Captions/Playback/AudioOutput.h"

#include <algorithm>
#include <cstring>

std::int64_t AudioQueue::write(const float* samples, std::int64_t frames) {
  std::lock_guard lock(mutex_);
  if (samples_.empty()) samples_.resize(std::size_t(capacity_) * AudioOutput::channels);
  const std::int64_t n = std::clamp<std::int64_t>(frames, 0, capacity_ - size_);
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t at = (head_ + size_ + done) % capacity_;
    // With capacity 8, head 6 and nothing queued, 5 frames are copied as 2 at index 6, then 3 at
    // index 0.
    const std::int64_t run = std::min(n - done, capacity_ - at);
    std::memcpy(samples_.data() + at * AudioOutput::channels, samples + done * AudioOutput::channels,
                sizeof(float) * std::size_t(run * AudioOutput::channels));
    done += run;
  }
  size_ += n;
  return n;
}

std::int64_t AudioQueue::take(float* out, std::int64_t frames) {
  std::lock_guard lock(mutex_);
  const std::int64_t n = std::clamp<std::int64_t>(frames, 0, size_);
  for (std::int64_t done = 0; out && done < n;) {
    const std::int64_t at = (head_ + done) % capacity_;
    const std::int64_t run = std::min(n - done, capacity_ - at);
    std::memcpy(out + done * AudioOutput::channels, samples_.data() + at * AudioOutput::channels,
                sizeof(float) * std::size_t(run * AudioOutput::channels));
    done += run;
  }
  if (n) head_ = (head_ + n) % capacity_;
  size_ -= n;
  return n;
}

void AudioQueue::clear() {
  std::lock_guard lock(mutex_);
  head_ = size_ = 0;
}

std::int64_t AudioQueue::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}
