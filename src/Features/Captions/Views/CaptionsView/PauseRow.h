#pragma once

#include "Components/TessikPanel.h"
#include "Core/TimeMap.h"

#include <QPointer>

class CaptionProject;
class CaptionStore;
class CoalescedRefresh;
class Popover;
class TessikIconButton;
class TessikSpinner;
class TessikSwitch;
class TextView;

// The "Cut pauses" row above the side panel: the switch, a spinner while
// pauses are detected or the cut summary, and the pause settings popover.
// Every change goes through the store as a named edit.
class PauseRow : public TessikPanel {
  Q_OBJECT

public:
  PauseRow(CaptionProject& project, CaptionStore& store, QWidget* parent = nullptr);
  ~PauseRow() override;

  // "12:05 → 10:31 (−1:34)": the media's length, what the cut keeps, what it removes.
  static QString summary(double duration, const TimeMap& map);

  TessikSwitch* cutSwitch() const { return switch_; }
  TessikIconButton* settingsButton() const { return settings_; }
  // The summary text while it shows, else empty.
  QString shownSummary() const;
  bool showsSpinner() const;
  Popover* settingsPopover() const;
  void openSettings();

private:
  void refresh();

  CaptionProject& project_;
  CaptionStore& store_;
  TessikSwitch* switch_;
  TessikSpinner* spinner_;
  TextView* summary_;
  TessikIconButton* settings_;
  QPointer<Popover> popover_;
  CoalescedRefresh* refresh_;
};
