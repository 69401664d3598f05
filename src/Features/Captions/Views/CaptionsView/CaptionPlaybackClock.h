/*
 * Declares a PlayerClock that holds no playback state and answers each call from a
 * CaptionPlayback.
 */
#pragma once

#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"

#include <QPointer>

class CaptionPlayback;

// The preview player behind the face that the timeline strip and the cue list read.
class CaptionPlaybackClock : public PlayerClock {
  Q_OBJECT

public:
  explicit CaptionPlaybackClock(CaptionPlayback* playback, QObject* parent = nullptr);

  CaptionPlayback* playback() const { return playback_; }

  double time() const override;
  double currentTime(double steadySeconds) const override;
  bool isPlaying() const override;
  int seeks() const override;
  bool hasItem() const override;
  std::optional<QUuid> activeCueID() const override;
  std::optional<QUuid> activeWordID() const override;
  CaptionProject* project() const override;
  void seek(double outputTime) override;

private:
  // Clears itself when the player is destroyed. The clock does not own the player, so playback()
  // can return null and each forwarded call checks first.
  QPointer<CaptionPlayback> playback_;
};
