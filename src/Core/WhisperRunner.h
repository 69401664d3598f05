#pragma once

#include "Core/TranscriptionOptions.h"
#include "Core/WhisperModel.h"
#include "Core/WhisperTranscript.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <stop_token>

// The two helper runs that turn a media file into timed words: ffmpeg writes
// its sound as 16 kHz mono PCM, whisper-cli transcribes that. Both block the
// calling worker thread; a stop request terminates the helper and the run then
// throws Cancelled. Progress (0...1) is called on the calling thread.
namespace WhisperRunner {

using Progress = std::function<void(double)>;

// Writes the first audio stream of source to destination (the extension picks
// the container), replacing what is there. The sound is written under a
// temporary name beside destination and renamed when complete, so a reader of
// destination never sees a partial file. Progress only with a duration > 0.
// Throws TranscriptionFailure (toolMissing, noAudio, failed), ProcessLaunchError, Cancelled.
void extractAudio(const QString& source, const QString& destination, std::optional<double> duration,
                  const Progress& onProgress, std::stop_token stop);

// Transcribes audio with an installed model into workspace/transcript.json and
// reads it. Throws TranscriptionFailure (toolMissing, failed, unreadable),
// ProcessLaunchError, Cancelled.
WhisperResult transcribe(const QString& audio, WhisperModel model, const QString& modelFile,
                         const TranscriptionOptions& options, double duration, const QString& workspace,
                         const Progress& onProgress, std::stop_token stop);

QStringList extractionArguments(const QString& source, const QString& destination);
QStringList transcriptionArguments(WhisperModel model, const QString& modelFile, const QString& audio,
                                   const QString& outputBase, const TranscriptionOptions& options, int threads);
// The processors whisper-cli may use: all active ones, at least 2, at most 8.
int threadCount(int activeProcessors);

// The fraction of a run that a decoded segment line ("[00:00:01.000 --> 00:00:30.000]  text") reaches.
std::optional<double> progressFromSegment(QStringView line, double duration);
// The fraction of a "-pp" line ("…: progress =  40%").
std::optional<double> progressFromReport(QStringView line);

}
