#pragma once

#include "Features/Captions/Media/CompositionAudioReader.h"
#include "Features/Captions/Playback/AudioOutput.h"
#include "Features/Captions/Playback/TempoFilter.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Reads a composition's sound on a thread of its own, through the tempo
// filter, into an audio output, from the output time of the latest start().
// Nothing read for an earlier start reaches the output.
class AudioPump {
public:
  // Opens the sound; throws LibAv::ReadError.
  AudioPump(const CaptionComposition& composition, std::shared_ptr<AudioOutput> output);
  ~AudioPump();
  AudioPump(const AudioPump&) = delete;
  AudioPump& operator=(const AudioPump&) = delete;

  // Flushes the output and fills it again from the output time at the rate.
  // Returns the output's handed-over count after the flush: the sound of this
  // start is heard once the device has played past it.
  std::int64_t start(std::int64_t outputTicks, double rate);
  // Stops filling and flushes the output.
  void stop();
  // Every sample of the latest start was handed to the output.
  bool ended() const;
  std::exception_ptr error() const;

private:
  void run(std::stop_token stop);

  std::shared_ptr<AudioOutput> output_;
  CompositionAudioReader reader_;
  TempoFilter tempo_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t serial_ = 0;
  bool running_ = false;
  std::int64_t from_ = 0;
  double rate_ = 1;
  bool ended_ = false;
  std::exception_ptr error_;
  std::jthread thread_;
};
