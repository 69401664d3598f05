/*
 * Implements the player interface over plain public fields, so a test dictates what a view reads
 * and time never advances by itself. Assigning a field changes the state silently, while
 * setPlaying and setActive also emit their signal, and only on a real change.
 */
#pragma once

// A preview player stand-in for the views: its time is set by the test. UI tests only.

#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"

#include <QList>
#include <QPointer>

#include <algorithm>
#include <cmath>

class FakePlayerClock : public PlayerClock {
public:
  double now = 0;
  bool playing = false;
  bool loaded = true;
  int seekCount = 0;
  QList<double> seekLog;
  std::optional<QUuid> cue, word;
  QPointer<CaptionProject> document;
  double length = 1e9;

  double time() const override { return now; }
  double currentTime(double) const override { return now; }
  bool isPlaying() const override { return playing; }
  int seeks() const override { return seekCount; }
  bool hasItem() const override { return loaded; }
  std::optional<QUuid> activeCueID() const override { return cue; }
  std::optional<QUuid> activeWordID() const override { return word; }
  CaptionProject* project() const override { return document; }
  // Clamps to 0 up to length - 0.001 and takes NaN as 0: with length 10, seek(12) lands on 9.999.
  // The log keeps the clamped time, and no signal goes out.
  void seek(double t) override {
    ++seekCount;
    now = std::min(std::max(0.0, std::isnan(t) ? 0.0 : t), std::max(0.0, length - 0.001));
    seekLog.append(now);
  }

  void setPlaying(bool on) {
    if (playing == on) return;
    playing = on;
    emit playingChanged();
  }
  void setActive(std::optional<QUuid> c, std::optional<QUuid> w) {
    if (c == cue && w == word) return;
    cue = c;
    word = w;
    emit activeChanged();
  }
};
