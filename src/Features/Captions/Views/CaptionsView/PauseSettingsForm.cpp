/*
 * Edits a document's silence settings with three sliders. Each slider sends its value through the
 * store to one field of SilenceSettings, and the project's draftChanged signal brings the draft's
 * values back through a coalesced refresh(). The sliders thus also follow changes made elsewhere.
 * The static text functions format the values shown.
 */
#include "Features/Captions/Views/CaptionsView/PauseSettingsForm.h"

#include "Components/CoalescedRefresh.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionControls/ControlRow.h"
#include "Features/Captions/Views/CaptionControls/TessikSlider.h"

#include <QVBoxLayout>

#include <cmath>

PauseSettingsForm::PauseSettingsForm(CaptionProject& project, CaptionStore& store, QWidget* parent)
    : QWidget(parent), project_(project), refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  const SilenceSettings& s = project.draft().silence;
  // Takes a pointer to a member and returns the slider's handler, so the three sliders share one
  // piece of code. The handlers keep references to the store and the project, which must outlive
  // the form.
  const auto change = [&store, &project](auto field) {
    return [&store, &project, field](double value) {
      store.updateSilence(project, [field, value](SilenceSettings& settings) { settings.*field = value; });
    };
  };
  threshold_ = new TessikSlider(QStringLiteral("Quieter than"), s.threshold, {-60, -20}, 1, &thresholdText,
                                change(&SilenceSettings::threshold));
  minimum_ = new TessikSlider(QStringLiteral("Longer than"), s.minimum, {0.2, 3.0}, 0.05, &minimumText,
                              change(&SilenceSettings::minimum));
  padding_ = new TessikSlider(QStringLiteral("Keep around speech"), s.padding, {0, 0.5}, 0.01, &paddingText,
                              change(&SilenceSettings::padding));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);
  column->addWidget(new ControlRow(QStringLiteral("Quieter than"), threshold_));
  column->addWidget(new ControlRow(QStringLiteral("Longer than"), minimum_));
  column->addWidget(new ControlRow(QStringLiteral("Keep"), padding_));
  setFixedWidth(320);

  connect(&project, &CaptionProject::draftChanged, refresh_, &CoalescedRefresh::schedule);
}

QString PauseSettingsForm::thresholdText(double decibels) {
  // Drops the fraction towards zero: -35.7 is shown as "-35 dB".
  return QString::number(static_cast<long long>(std::trunc(decibels))) + QStringLiteral(" dB");
}

QString PauseSettingsForm::minimumText(double seconds) {
  // There are always two decimals, so the point stops the loop before it reaches zeros of the
  // whole part: 10.00 becomes "10.", then "10".
  QString text = QString::number(seconds, 'f', 2);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text + QStringLiteral(" s");
}

QString PauseSettingsForm::paddingText(double seconds) {
  // Rounded rather than truncated, so a product just below a whole number does not show one
  // millisecond too few.
  return QString::number(static_cast<long long>(std::round(seconds * 1000))) + QStringLiteral(" ms");
}

void PauseSettingsForm::refresh() {
  const SilenceSettings& s = project_.draft().silence;
  threshold_->setValue(s.threshold);
  minimum_->setValue(s.minimum);
  padding_->setValue(s.padding);
}
