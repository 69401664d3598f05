#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

class CaptionProject;

// What the timeline strip and the cue list read of the preview player and ask
// of it; the editing desk hands them the player behind this face.
class PlayerClock : public QObject {
  Q_OBJECT

public:
  using QObject::QObject;

  // Output seconds last reported (30 times a second).
  virtual double time() const = 0;
  // The exact position at a steady-clock time, for views drawn per frame tick.
  virtual double currentTime(double steadySeconds) const = 0;
  virtual bool isPlaying() const = 0;
  // Counts every seek, made anywhere.
  virtual int seeks() const = 0;
  // Something is loaded to play.
  virtual bool hasItem() const = 0;
  virtual std::optional<QUuid> activeCueID() const = 0;
  virtual std::optional<QUuid> activeWordID() const = 0;
  // The attached document, or none.
  virtual CaptionProject* project() const = 0;
  virtual void seek(double outputTime) = 0;

signals:
  // The active cue or word changed.
  void activeChanged();
  void playingChanged();
};
