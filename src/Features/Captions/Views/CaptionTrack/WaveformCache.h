#pragma once

#include "Features/Captions/Media/Waveform.h"

#include <QString>

#include <memory>

// The envelopes read so far in this process, keyed by the media's playable
// path. Emptied as a whole when a tenth file would be added. GUI thread only.
namespace WaveformCache {

inline constexpr int limit = 9;

std::shared_ptr<const Waveform> find(const QString& playable);
void store(const QString& playable, std::shared_ptr<const Waveform> waveform);
int count();
void clear();

}
