#pragma once

#include "Features/Captions/Playback/AudioOutput.h"

#include <QAudioDevice>

#include <atomic>
#include <memory>

class QThread;
class SinkFeeder;

// The sound device through QAudioSink, fed on a thread of its own so that a
// busy GUI thread never starves it.
class SinkAudioOutput : public AudioOutput {
public:
  explicit SinkAudioOutput(const QAudioDevice& device);
  ~SinkAudioOutput() override;

  void setActive(bool active) override;
  void flush() override;
  std::int64_t write(const float* samples, std::int64_t frames) override;
  std::int64_t played() const override { return played_.load(); }
  std::int64_t handedOver() const override { return handed_.load(); }
  std::int64_t queued() const override { return queue_.size(); }

private:
  friend class SinkFeeder;

  AudioQueue queue_;
  std::atomic<std::int64_t> played_{0}, handed_{0};
  std::unique_ptr<QThread> thread_;
  SinkFeeder* feeder_ = nullptr;  // lives on thread_
};
