#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <vector>

// The loudness envelope of a media file's sound on its source time line: one
// level in 0...1 per 20 ms, level i covering [i / 50, (i + 1) / 50).
struct Waveform {
  static constexpr int levelsPerSecond = 50;
  static constexpr int sampleRate = 8000;
  static constexpr int blockSamples = sampleRate / levelsPerSecond;

  std::vector<float> levels;

  // The top 48 dB of a block's peak magnitude, linear in decibels.
  static float levelOfPeak(float peak);
  // The highest level in the source span [from, to]; 0 when the span covers none.
  float level(double from, double to) const;

  // Reads the first audio stream in container order, mixed to mono at 8 kHz.
  // None when the file has no audio, cannot be read, or the stop is requested.
  static std::optional<Waveform> load(const QString& path, std::stop_token stop = {});

  bool operator==(const Waveform&) const = default;
};

// Turns a stream of samples into levels, blocks of 160 running across buffers.
class WaveformBuilder {
public:
  void add(const float* samples, std::size_t count);
  // Appends the last, partial block.
  Waveform finish();

private:
  Waveform result_;
  float peak_ = 0;
  int count_ = 0;
};
