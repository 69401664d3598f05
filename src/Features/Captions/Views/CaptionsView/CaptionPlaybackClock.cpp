/*
 * Adapts the caption player to the PlayerClock interface. Reads and seeks are forwarded to the
 * player, and its change signals are passed on as the clock's own. Once the player is gone the
 * clock still answers: zero, false, an empty id or null, and a seek does nothing.
 */
#include "Features/Captions/Views/CaptionsView/CaptionPlaybackClock.h"

#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/CaptionPlayback.h"

// Without a parent of its own the clock becomes a child of the player and is destroyed with it.
CaptionPlaybackClock::CaptionPlaybackClock(CaptionPlayback* playback, QObject* parent)
    : PlayerClock(parent ? parent : playback), playback_(playback) {
  // Cue and word changes share one signal, so a listener must read both ids again.
  connect(playback, &CaptionPlayback::activeCueIDChanged, this, &PlayerClock::activeChanged);
  connect(playback, &CaptionPlayback::activeWordIDChanged, this, &PlayerClock::activeChanged);
  connect(playback, &CaptionPlayback::isPlayingChanged, this, &PlayerClock::playingChanged);
}

double CaptionPlaybackClock::time() const { return playback_ ? playback_->time() : 0; }

double CaptionPlaybackClock::currentTime(double steadySeconds) const {
  return playback_ ? playback_->currentTime(steadySeconds) : 0;
}

bool CaptionPlaybackClock::isPlaying() const { return playback_ && playback_->isPlaying(); }

int CaptionPlaybackClock::seeks() const { return playback_ ? playback_->seeks() : 0; }

bool CaptionPlaybackClock::hasItem() const { return playback_ && playback_->hasItem(); }

std::optional<QUuid> CaptionPlaybackClock::activeCueID() const {
  return playback_ ? playback_->activeCueID() : std::nullopt;
}

std::optional<QUuid> CaptionPlaybackClock::activeWordID() const {
  return playback_ ? playback_->activeWordID() : std::nullopt;
}

CaptionProject* CaptionPlaybackClock::project() const { return playback_ ? playback_->project() : nullptr; }

void CaptionPlaybackClock::seek(double outputTime) {
  if (playback_) playback_->seek(outputTime);
}
