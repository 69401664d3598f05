#pragma once

#include "Features/Files/MediaError.h"
#include "Features/Files/ProbedFile.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <stop_token>

namespace FFmpeg {

// A probe of a local file takes well under a second; one still running after
// this reads a file that never ends or never answers.
inline constexpr std::chrono::milliseconds probeTimeLimit{20000};

// Runs ffprobe once on file and reads its stream list. Throws
// MediaError::toolMissing without ffprobe, the launch error when it cannot
// start, and MediaError::unsupported when the file shows neither picture nor
// sound, is not a regular file or is not read within probeTimeLimit. A stop request terminates ffprobe; the run then reads as
// unsupported, so the caller checks its stop token before reporting.
ProbedFile probe(const QString& file, std::stop_token stop = {});

// The reading of one ffprobe run (its exit status and standard output) for
// file: a failed run or JSON of another shape counts as no streams.
ProbedFile probedFile(const QString& file, int status, const QByteArray& json);

}
