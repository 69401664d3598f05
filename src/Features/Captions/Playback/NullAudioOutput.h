#pragma once

#include "Features/Captions/Playback/AudioOutput.h"

#include <functional>
#include <vector>

// An output without a device: a virtual clock takes the queued sound in real
// time while active. For tests and for computers without a sound device.
class NullAudioOutput : public AudioOutput {
public:
  // clock: seconds on a steady clock; tests drive their own.
  explicit NullAudioOutput(std::function<double()> clock = {});

  void setActive(bool active) override;
  void flush() override;
  std::int64_t write(const float* samples, std::int64_t frames) override;
  std::int64_t played() const override;
  std::int64_t handedOver() const override { return played(); }
  std::int64_t queued() const override;
  // Keeps the sound it plays, for tests that listen to it.
  void setRecording(bool on);
  std::vector<float> recording() const;

private:
  void consume() const;

  std::function<double()> clock_;
  mutable AudioQueue queue_;
  mutable std::mutex mutex_;
  mutable std::int64_t played_ = 0;
  mutable double last_ = 0;
  mutable double owed_ = 0;  // fractions of a frame due but not yet taken
  bool active_ = false;
  bool recording_ = false;
  mutable std::vector<float> recorded_;
};
