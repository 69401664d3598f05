#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

class QWidget;

// The kit's shared clock: seconds since 1 January 2001 UTC, so every clock-driven
// view on screen moves in step. A FrameTicker repaints its widget at the
// screen's refresh rate (or at most every minimum interval) while it is shown.
namespace FrameClock {
double now();
// Tests freeze the clock at a time; none gives the wall clock back.
void freezeForTesting(std::optional<double> seconds);
}

class FrameTicker : public QObject {
  Q_OBJECT

public:
  explicit FrameTicker(QWidget* widget, double minimumInterval = 0);

  bool running() const { return timer_.isActive(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void start();

  QWidget* widget_;
  double minimumInterval_;
  QTimer timer_;
};
