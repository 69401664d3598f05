#pragma once

#include "Core/TimeMap.h"
#include "Core/WhisperTranscript.h"

#include <QList>

namespace WordTiming {

// Pauses shorter than this leave the words alone; also the fixed minimum of
// the detection whose pauses are passed here.
inline constexpr double shortestPause = 0.18;

// The words with edges that run into a pause, or start short of its end,
// moved onto it; then clamped to 0...duration and put in order.
QList<WhisperWord> refine(QList<WhisperWord> words, const QList<TimeRange>& gaps, double duration);

}
