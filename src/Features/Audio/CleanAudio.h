#pragma once

#include <QString>

#include <functional>
#include <stop_token>

// The cleaned sound track of a burned-in export: decode, isolate the voice,
// measure loudness, render with two-pass loudness normalisation.
namespace CleanAudio {

// Writes "voice.wav", "isolated.wav", "loudness.txt" and finally "clean.wav"
// (stereo, 48 kHz, 24-bit PCM, -14 LUFS) into folder and returns the path of
// "clean.wav". Reports rising fractions ending with 1, from the calling
// thread. Throws MediaError::toolMissing without ffmpeg, VoiceIsolationError,
// a launch error, and Cancelled once stop is requested; a cancelled run leaves
// none of its files behind.
QString voice(const QString& source, const QString& folder, const std::function<void(double)>& onProgress,
              std::stop_token stop = {});

// The measuring pass over the isolated sound; writes pass 4's filter graph to file.
void measure(const QString& isolated, const QString& ffmpeg, const QString& file, std::stop_token stop = {});

// The normalisation part of the filter graph from ffmpeg's error-stream text
// of the measuring pass: the measured loudnorm chain, or a plain resample when
// the text holds no usable measurement (silence is never amplified).
QString loudnessChain(const QString& errors);

}
