#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

// The kit's shared clock: seconds since 1 January 2001 UTC, so every clock-driven
// view on screen moves in step. A FrameTicker repaints its widget at the
// screen's refresh rate (or at most every minimum interval) while it is shown.
namespace FrameClock {
double now();
// Tests freeze the clock at a time; none gives the wall clock back.
void freezeForTesting(std::optional<double> seconds);

// Seconds of std::chrono::steady_clock: the time base of frame ticks, which
// never jumps with the wall clock.
double steadyNow();
// Tests put their own steady clock in; an empty function gives the real one back.
void setSteadyClockForTesting(std::function<double()> clock);
}

// Ticks at the screen's refresh rate while its widget is visible (and the
// ticker is active): each tick calls the callback with FrameClock::steadyNow(),
// or repaints the widget when no callback is set. Hiding the widget, or any
// ancestor, stops the timer.
class FrameTicker : public QObject {
  Q_OBJECT

public:
  using Callback = std::function<void(double seconds)>;

  explicit FrameTicker(QWidget* widget, double minimumInterval = 0, Callback onTick = {});

  bool running() const { return timer_.isActive(); }
  // An inactive ticker stays still even while its widget shows.
  void setActive(bool active);
  bool active() const { return active_; }
  void setCallback(Callback onTick) { onTick_ = std::move(onTick); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void start();
  void tick();

  QWidget* widget_;
  double minimumInterval_;
  Callback onTick_;
  bool active_ = true;
  QTimer timer_;
};
