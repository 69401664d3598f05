#pragma once

#include <QPointer>
#include <QWidget>

class CaptionCanvasView;
class CaptionPlayback;
class CaptionProject;
class CaptionStore;
class CaptionTrack;
class CoalescedRefresh;
class FrameButton;
class Icon;
class PlayerClock;
class Scrubber;
class SegmentedSwitch;
class StatusLine;
class TessikIconButtonShell;
class TessikSpinner;
class TextView;

// "0:12 / 1:05": the player's time and length on the clock.
class PlaybackClock : public QWidget {
  Q_OBJECT

public:
  explicit PlaybackClock(CaptionPlayback* playback, QWidget* parent = nullptr);
  static QString text(double time, double duration);
  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

private:
  QPointer<CaptionPlayback> playback_;
  TextView* label_;
};

// The transport under the stage: play and pause, the clock, the position
// bar, the rate switch and, for a picture, the crop button.
class TransportBar : public QWidget {
  Q_OBJECT

public:
  TransportBar(CaptionProject* project, CaptionPlayback* playback, QWidget* parent = nullptr);

  TessikIconButtonShell* playButton() const { return play_; }
  PlaybackClock* clock() const { return clock_; }
  Scrubber* scrubber() const { return scrubber_; }
  SegmentedSwitch* rates() const { return rates_; }
  FrameButton* frameButton() const { return frame_; }

  void refresh();

private:
  QPointer<CaptionProject> project_;
  QPointer<CaptionPlayback> playback_;
  TessikIconButtonShell* play_;
  PlaybackClock* clock_;
  Scrubber* scrubber_;
  SegmentedSwitch* rates_;
  FrameButton* frame_;
};

// The left column of the editing desk for one document: the stage card with
// the caption canvas, the transport bar and the timeline strip. The canvas's
// gestures become the document's named edits here.
class PlayerColumn : public QWidget {
  Q_OBJECT

public:
  // clock: the desk's face of the same player, for the timeline strip.
  PlayerColumn(CaptionStore* store, CaptionProject* project, CaptionPlayback* playback, PlayerClock* clock,
               QWidget* parent = nullptr);
  ~PlayerColumn() override;

  // Width over height of the stage: the output's for a picture, else 16:9.
  static double stageRatio(const CaptionProject& project);

  CaptionProject* project() const { return project_; }
  CaptionCanvasView* canvas() const { return canvas_; }
  TransportBar* transport() const { return transport_; }
  CaptionTrack* track() const { return track_; }
  QWidget* stage() const { return stage_; }
  QRect stageCardRect() const;

  // Reads the document and the player again (done on its own once per change).
  void refresh();

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void placeCard();

  QPointer<CaptionStore> store_;
  QPointer<CaptionProject> project_;
  QPointer<CaptionPlayback> playback_;
  CoalescedRefresh* refresh_;
  QWidget* stage_;      // the space the card is fitted into
  QWidget* card_;       // the stage card
  CaptionCanvasView* canvas_;
  StatusLine* failure_;
  TessikSpinner* opening_;
  TessikSpinner* loading_;
  Icon* headphones_;
  // A document that could not be opened: its header already says why.
  Icon* unopened_;
  TransportBar* transport_;
  CaptionTrack* track_;
};
