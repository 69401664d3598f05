/*
 * Offers a pair of stepper pills for a start and an end time and paints them on a rounded card. A
 * click changes neither time here: it hands nudge_ a change for one end and zero for the other,
 * and the display moves only when the owner calls setTimes().
 */
#include "Features/Captions/Views/TranscriptPanel/TimingForm.h"

#include "Components/Popover.h"
#include "Core/DisplayFormat.h"
#include "Core/Theme.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/StepperPill.h"

#include <QPainter>
#include <QVBoxLayout>

TimingForm::TimingForm(double start, double end, Nudge nudge, QWidget* parent)
    : QWidget(parent), start_(start), end_(end), nudge_(std::move(nudge)) {
  const auto send = [this](double ds, double de) {
    return [this, ds, de] {
      if (nudge_) nudge_(ds, de);
    };
  };
  startPill_ = new StepperPill(QStringLiteral("Start time"), QString(), false, false, send(-step, 0), send(step, 0));
  endPill_ = new StepperPill(QStringLiteral("End time"), QString(), false, true, send(0, -step), send(0, step));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  column->addWidget(new ControlRow(QStringLiteral("Starts"), startPill_));
  column->addWidget(new ControlRow(QStringLiteral("Ends"), endPill_));
  setFixedWidth(250);
  setTimes(start, end);
}

void TimingForm::setTimes(double start, double end) {
  start_ = start;
  end_ = end;
  startPill_->setValue(Format::cueTime(start));
  // Start can step back only above 0.05, half a step, and the two times can step towards each
  // other only while more than 0.2 apart: at 2.0 and 2.15 both of those steps are off, while End
  // can still move later.
  startPill_->setLimits(start > 0.05, end - start > 0.2);
  endPill_->setValue(Format::cueTime(end));
  endPill_->setLimits(end - start > 0.2, true);
}

void TimingForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(Theme::continuous(rect(), Popover::radius), Theme::card);
}
