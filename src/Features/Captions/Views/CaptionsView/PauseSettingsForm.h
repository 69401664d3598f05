#pragma once

#include <QWidget>

class CaptionProject;
class CaptionStore;
class CoalescedRefresh;
class TessikSlider;

// The pause-detection settings: three sliders over the document's
// SilenceSettings, each change one coalesced "Change Pause Settings" edit.
class PauseSettingsForm : public QWidget {
  Q_OBJECT

public:
  PauseSettingsForm(CaptionProject& project, CaptionStore& store, QWidget* parent = nullptr);

  // "-35 dB": truncated to a whole number, with a hyphen-minus.
  static QString thresholdText(double decibels);
  // Two decimals with trailing zeros trimmed: "0.6 s", "1.05 s", "1 s".
  static QString minimumText(double seconds);
  // "150 ms": rounded to whole milliseconds, halves away from zero.
  static QString paddingText(double seconds);

  TessikSlider* threshold() const { return threshold_; }
  TessikSlider* minimum() const { return minimum_; }
  TessikSlider* padding() const { return padding_; }

private:
  void refresh();

  CaptionProject& project_;
  TessikSlider* threshold_;
  TessikSlider* minimum_;
  TessikSlider* padding_;
  CoalescedRefresh* refresh_;
};
