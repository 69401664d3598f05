#pragma once

#include "Features/Captions/Media/CaptionComposition.h"
#include "Features/Captions/Media/LibAv.h"
#include "Features/Captions/Media/MediaDecoder.h"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <vector>

// Reads a composition's sound as 48 kHz stereo interleaved 32-bit float: the
// kept segments back to back, silence where the source has no sound, and the
// seam fades applied. Sequential for export; seek() at any time for preview.
// A stop request makes the next read throw Cancelled.
class CompositionAudioReader {
public:
  static constexpr int sampleRate = 48000;
  static constexpr int channels = 2;

  explicit CompositionAudioReader(CaptionComposition composition, std::stop_token stop = {});

  const CaptionComposition& composition() const { return composition_; }
  // Output sample frames in the whole composition.
  std::int64_t totalFrames() const { return total_; }
  std::int64_t position() const { return position_; }
  // The next read starts at the output sample nearest the time.
  void seek(std::int64_t outputTicks);
  // Writes up to frames sample frames (channels floats each) and returns how
  // many were written; 0 at the end. Throws LibAv::ReadError or Cancelled.
  std::int64_t read(float* out, std::int64_t frames);

private:
  void fillSource(float* out, std::int64_t first, std::int64_t count);
  void restartAt(std::int64_t sourceSample);
  bool decodeMore();
  void applyGains(float* out, std::int64_t first, std::int64_t count) const;

  CaptionComposition composition_;
  std::stop_token stop_;
  std::unique_ptr<MediaDecoder> decoder_;
  LibAv::Resampler resampler_;
  LibAv::Frame frame_;
  std::vector<std::int64_t> segmentEnds_;  // output sample after each segment
  std::int64_t total_ = 0;
  std::int64_t position_ = 0;

  // Resampled source sound: samples from fifoStart_ on (source sample index at 48 kHz).
  std::vector<float> fifo_;
  std::int64_t fifoStart_ = 0;
  bool aligned_ = false;
  bool ended_ = false;
  bool positioned_ = false;
  int resamplerRate_ = 0, resamplerFormat_ = -1;
  std::uint64_t resamplerLayout_ = 0;
  int resamplerChannels_ = 0;
};
