#pragma once

#include "Core/TimeMap.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class AudioOutput;
class CaptionPlayback;
class CaptionPlaybackClock;
class CaptionProject;
class CaptionStore;
class CoalescedRefresh;
class PauseRow;
class PlayerColumn;
class QHBoxLayout;
class QVBoxLayout;
class SegmentedSwitch;
class TessikPanel;

// The two faces of the desk's side panel.
enum class SidePanel { transcript, style };

// The editing desk: header and player column on the left; the pause row and
// the side panel (transcript or style) on the right. It owns the window's one
// preview player and keeps it attached to the selected document. The
// document area is built anew for each selected document.
class CaptionDesk : public QWidget {
  Q_OBJECT

public:
  explicit CaptionDesk(CaptionStore& store, std::shared_ptr<AudioOutput> output = {}, QWidget* parent = nullptr);
  ~CaptionDesk() override;

  CaptionPlayback& playback() const { return *playback_; }
  SidePanel panel() const { return panel_; }
  void setPanel(SidePanel panel);
  // Binds the player to the selected document, or detaches it.
  void attach();

  // The document area's parts; null while there is no selected document.
  QWidget* documentArea() const { return area_; }
  std::optional<QUuid> shownDocument() const { return shown_; }
  PauseRow* pauseRow() const { return pauseRow_; }
  PlayerColumn* playerColumn() const { return playerColumn_; }
  QWidget* sideContent() const { return sideContent_; }
  SegmentedSwitch* panelSwitch() const { return switch_; }
  // Times the player was attached, and the active cue refreshed, by the desk.
  int attachCount() const { return attaches_; }

protected:
  void hideEvent(QHideEvent* event) override;

private:
  void selectionChanged();
  void rebuild();
  void buildSide();
  void watch(CaptionProject* project);
  void documentChanged();
  void refreshPauseRow();

  CaptionStore& store_;
  std::unique_ptr<CaptionPlayback> playback_;
  CaptionPlaybackClock* clock_;
  SidePanel panel_ = SidePanel::transcript;
  QVBoxLayout* layout_;
  QWidget* area_ = nullptr;
  QWidget* empty_;
  PauseRow* pauseRow_ = nullptr;
  PlayerColumn* playerColumn_ = nullptr;
  TessikPanel* side_ = nullptr;
  SegmentedSwitch* switch_ = nullptr;
  QWidget* sideContent_ = nullptr;
  std::optional<QUuid> shown_;
  QPointer<CaptionProject> watched_;
  // What was last attached for: the kept segments and whether media was missing.
  std::optional<QList<TimeRange>> segments_;
  bool lacksMedia_ = true;
  int attaches_ = 0;
  CoalescedRefresh* refresh_;
};
