#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Where the preview's sound goes: 48 kHz stereo interleaved float. The count
// of sample frames the device has played is the player's master clock. write()
// and the counters may be called from any thread.
class AudioOutput {
public:
  static constexpr int sampleRate = 48000;
  static constexpr int channels = 2;

  virtual ~AudioOutput() = default;

  // Plays (true) or holds (false) the queued sound.
  virtual void setActive(bool active) = 0;
  // Drops the queued sound that the device has not taken yet.
  virtual void flush() = 0;
  // Queues up to frames sample frames; returns how many were taken.
  virtual std::int64_t write(const float* samples, std::int64_t frames) = 0;
  // Sample frames played since the output was made.
  virtual std::int64_t played() const = 0;
  // Sample frames handed to the device: played, or in its own buffer.
  virtual std::int64_t handedOver() const = 0;
  // Sample frames queued and not yet handed over.
  virtual std::int64_t queued() const = 0;
};

// The sound device of this computer when it has one, else the null output.
std::unique_ptr<AudioOutput> makeDeviceAudioOutput();

// A bounded queue of sample frames shared by a writer and a device.
class AudioQueue {
public:
  explicit AudioQueue(std::int64_t capacityFrames) : capacity_(capacityFrames) {}

  std::int64_t write(const float* samples, std::int64_t frames);
  // Moves up to frames sample frames into out (when not null); returns how many.
  std::int64_t take(float* out, std::int64_t frames);
  void clear();
  std::int64_t size() const;

private:
  mutable std::mutex mutex_;
  std::vector<float> samples_;  // ring of capacity_ frames
  std::int64_t capacity_;
  std::int64_t head_ = 0, size_ = 0;
};
