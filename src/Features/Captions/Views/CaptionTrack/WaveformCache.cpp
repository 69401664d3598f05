/*
 * Keeps waveforms in one static table, created on first use and reached through items(); looking
 * up an unknown path gives a null pointer.
 */
#include "Features/Captions/Views/CaptionTrack/WaveformCache.h"

#include <QHash>

namespace {

QHash<QString, std::shared_ptr<const Waveform>>& items() {
  static QHash<QString, std::shared_ptr<const Waveform>> table;
  return table;
}

}

namespace WaveformCache {

std::shared_ptr<const Waveform> find(const QString& playable) { return items().value(playable); }

void store(const QString& playable, std::shared_ptr<const Waveform> waveform) {
  // With 9 entries held, the next store empties the table first and leaves 1.
  if (items().size() > limit - 1) items().clear();
  items().insert(playable, std::move(waveform));
}

int count() { return int(items().size()); }

void clear() { items().clear(); }

}
