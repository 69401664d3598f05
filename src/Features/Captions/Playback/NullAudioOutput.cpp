#include "Features/Captions/Playback/NullAudioOutput.h"

#include <chrono>
#include <cmath>

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}

NullAudioOutput::NullAudioOutput(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : steadySeconds), queue_(sampleRate / 2) {}

void NullAudioOutput::consume() const {
  const double now = clock_();
  if (active_) {
    owed_ += std::max(0.0, now - last_) * sampleRate;
    const auto due = std::int64_t(std::floor(owed_));
    std::int64_t taken = 0;
    if (recording_) {
      const std::size_t at = recorded_.size();
      recorded_.resize(at + std::size_t(std::max<std::int64_t>(due, 0)) * channels);
      taken = queue_.take(recorded_.data() + at, due);
      recorded_.resize(at + std::size_t(taken) * channels);
    } else {
      taken = queue_.take(nullptr, due);
    }
    played_ += taken;
    // Sound that was not there to play is not owed later: the device underran.
    owed_ = taken < due ? 0 : owed_ - double(due);
  }
  last_ = now;
}

void NullAudioOutput::setActive(bool active) {
  std::lock_guard lock(mutex_);
  consume();
  active_ = active;
  owed_ = 0;
}

void NullAudioOutput::flush() {
  std::lock_guard lock(mutex_);
  consume();
  queue_.clear();
}

std::int64_t NullAudioOutput::write(const float* samples, std::int64_t frames) {
  std::lock_guard lock(mutex_);
  consume();
  return queue_.write(samples, frames);
}

std::int64_t NullAudioOutput::played() const {
  std::lock_guard lock(mutex_);
  consume();
  return played_;
}

std::int64_t NullAudioOutput::queued() const {
  std::lock_guard lock(mutex_);
  consume();
  return queue_.size();
}

void NullAudioOutput::setRecording(bool on) {
  std::lock_guard lock(mutex_);
  recording_ = on;
}

std::vector<float> NullAudioOutput::recording() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}
