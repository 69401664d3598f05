/*
 * Supplies a wall clock and a steady clock, each with an override for tests, and a ticker that
 * drives a widget from the steady one. The ticker follows its widget's show and hide events, and
 * its timer runs only while the widget is visible and the ticker is active.
 */
#include "Components/FrameClock.h"

#include <QDateTime>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace {

// 2001-01-01T00:00:00Z in seconds of the Unix epoch.
constexpr double referenceDate = 978307200.0;

// A static inside a function is built on first use, so it does not depend on the order in which
// files are initialised.
std::optional<double>& frozen() {
  static std::optional<double> at;
  return at;
}

std::function<double()>& steadyOverride() {
  static std::function<double()> clock;
  return clock;
}

}

namespace FrameClock {

double now() {
  if (frozen()) return *frozen();
  // Dividing by 1000.0 keeps the milliseconds: 978307201500 ms gives 1.5.
  return QDateTime::currentMSecsSinceEpoch() / 1000.0 - referenceDate;
}

void freezeForTesting(std::optional<double> seconds) { frozen() = seconds; }

double steadyNow() {
  if (steadyOverride()) return steadyOverride()();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setSteadyClockForTesting(std::function<double()> clock) { steadyOverride() = std::move(clock); }

}

FrameTicker::FrameTicker(QWidget* widget, double minimumInterval, Callback onTick)
    : QObject(widget), widget_(widget), minimumInterval_(minimumInterval), onTick_(std::move(onTick)) {
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
  widget_->installEventFilter(this);
  // A widget that is already visible sends no further show event, so the timer starts here.
  if (widget_->isVisible()) start();
}

void FrameTicker::tick() {
  if (onTick_) onTick_(FrameClock::steadyNow());
  else widget_->update();
}

void FrameTicker::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (!active_) timer_.stop();
  else if (widget_->isVisible()) start();
}

// The rate is read only here, so a move to another screen counts from the next start.
void FrameTicker::start() {
  if (!active_) return;
  double rate = 60;
  if (const QScreen* screen = widget_->screen(); screen && screen->refreshRate() > 1) rate = screen->refreshRate();
  double interval = 1.0 / rate;
  if (minimumInterval_ > interval) interval = minimumInterval_;
  // Rounds down to whole milliseconds: 60 Hz gives 16. The lower bound of 1 matters because a zero
  // timer fires on every pass of the event loop.
  timer_.start(std::max(1, static_cast<int>(std::floor(interval * 1000))));
}

bool FrameTicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_) {
    if (event->type() == QEvent::Show) start();
    else if (event->type() == QEvent::Hide) timer_.stop();
  }
  return QObject::eventFilter(watched, event);
}
