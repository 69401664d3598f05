#pragma once

#include <QWidget>

#include <functional>

class StepperPill;

// A start and an end time, each with Less and More steps of a tenth of a
// second; it shows what it is given and reports the nudges.
class TimingForm : public QWidget {
  Q_OBJECT

public:
  using Nudge = std::function<void(double startChange, double endChange)>;
  static constexpr double step = 0.1;

  TimingForm(double start, double end, Nudge nudge, QWidget* parent = nullptr);

  void setTimes(double start, double end);
  double start() const { return start_; }
  double end() const { return end_; }
  StepperPill* startPill() const { return startPill_; }
  StepperPill* endPill() const { return endPill_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double start_;
  double end_;
  Nudge nudge_;
  StepperPill* startPill_;
  StepperPill* endPill_;
};
