#pragma once

#include <QWidget>

#include <optional>

// The strip's playhead: a thin line under a dot, moved on every frame tick to
// the x of the player's time. Mouse events pass through it to the strip.
class PlayheadLane : public QWidget {
  Q_OBJECT

public:
  // The mapping from output time to lane x.
  struct Track {
    double from = 0;      // x of output time 0
    double to = 0;        // x of output time `duration`
    double duration = 0;  // seconds
    std::optional<double> pinned;  // the playhead stands still at this x

    bool operator==(const Track&) const = default;
  };

  static constexpr double headWidth = 8;

  explicit PlayheadLane(QWidget* parent = nullptr);

  // Whether the player has something loaded; without it the head is hidden.
  void attach(bool hasItem);
  // Shows a mapping, or hides the playhead for none.
  void showTrack(const std::optional<Track>& track);
  // Moves the head to the time's x; repaints only where it was and where it is.
  void setTime(double t);

  const std::optional<Track>& track() const { return track_; }
  // The head's centre x while it is shown.
  std::optional<double> headX() const;
  // x of output time t under a track: linear between from and to, or the pin.
  static double xAt(const Track& track, double t);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void place();
  QRect headRect(double x) const;

  std::optional<Track> track_;
  bool hasItem_ = false;
  double time_ = 0;
  std::optional<double> drawnX_;
};
