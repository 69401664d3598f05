#pragma once

#include "Core/Background.h"
#include "Features/Captions/Media/Waveform.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackCanvas.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CaptionProject;
class CaptionTrackView;
class PlayerClock;

// The timeline strip as the player column places it: 76 pt tall on a card,
// showing one document and reading its sound's waveform in the background.
class CaptionTrack : public QWidget {
  Q_OBJECT

public:
  static constexpr int stripHeight = 76;

  // Reads the player through the desk's clock, which outlives the strip.
  explicit CaptionTrack(PlayerClock* playback, QWidget* parent = nullptr);
  ~CaptionTrack() override;

  void setProject(CaptionProject* project);
  CaptionProject* project() const { return project_; }
  CaptionTrackView* view() const { return view_; }
  const std::shared_ptr<const Waveform>& waveform() const { return waveform_; }
  const CaptionTrackCanvas::Coordinator& coordinator() const { return coordinator_; }

signals:
  // A waveform read finished and was shown; for tests and the desk's status.
  void waveformLoaded();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void schedule();
  void refresh();
  void loadWaveform();

  PlayerClock* playback_;
  CaptionTrackView* view_;
  QPointer<CaptionProject> project_;
  QList<QMetaObject::Connection> connections_;
  CaptionTrackCanvas::Coordinator coordinator_;
  std::shared_ptr<const Waveform> waveform_;
  std::optional<QString> waveformKey_;
  Background::Task loading_;
  bool pending_ = false;
};
