#pragma once

#include "Core/TimeMap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

// Pauses in a sound file, found by ffmpeg's silence detector. Together with
// merged() and cuts() of TimeMap.h.
namespace SilenceDetector {

// The pauses of a sound file in log order, on the source time line. Throws
// TranscriptionFailure (toolMissing, failed), ProcessLaunchError, Cancelled.
QList<TimeRange> detect(const QString& audio, const SilenceSettings& settings, double duration,
                        std::stop_token stop = {});

// The pauses that the lines of a silence-detector log describe.
QList<TimeRange> parse(const QStringList& lines, double duration);

// "silencedetect=noise=-35.0dB:d=0.600", with a full stop in every locale.
QString filterText(const SilenceSettings& settings);
QStringList detectionArguments(const QString& audio, const SilenceSettings& settings);

}
