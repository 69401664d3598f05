#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

// Separates a voice from background noise: a speech band limit and an FFT
// denoiser that tracks the noise floor, run as one ffmpeg pass.
namespace VoiceIsolation {

// The sample layout of a PCM WAV file as its header states it.
struct WavFormat {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::int64_t frames = 0;
};
// None when the file is no readable WAV.
std::optional<WavFormat> readWavFormat(const QString& path);

// The filter graph for an input of frames samples per channel: mix 1 is fully
// cleaned, 0 the input unchanged, between them a blend. The result always has
// exactly frames samples per channel.
QString filterGraph(double mix, std::int64_t frames);

// Writes output from input (a WAV) in the input's format (32-bit float, same
// rate and channels) with exactly as many frames. Reports fractions up to 1 on
// the calling thread. Throws MediaError::toolMissing without ffmpeg,
// VoiceIsolationError::unavailable when ffmpeg has no denoiser,
// VoiceIsolationError::failed for an empty or unreadable input, a failed pass
// or a look for the denoiser that did not finish (asked again next time), and
// Cancelled once stop is requested (the pass is terminated).
void run(const QString& input, const QString& output, double mix, const std::function<void(double)>& onProgress,
         std::stop_token stop = {});

}
