#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Media/Waveform.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrackRules.h"

#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FrameTicker;
class PlayerClock;
class PlayheadLane;
class PlayheadReturn;

// The timeline strip on the output time line: ruler, waveform and one block
// per cue, drawn once into a cached layer; only the playhead moves per frame
// tick. Block edges and bodies retime cues, a press elsewhere scrubs, the
// wheel pans and zooms, and the view follows the playhead.
class CaptionTrackView : public QWidget {
  Q_OBJECT

public:
  using Block = CaptionTrackBlock;
  using Grab = CaptionTrackGrab;
  using Drag = CaptionTrackRules::Drag;
  struct Glide {
    double from = 0;   // the origin when it started
    double start = 0;  // steady seconds when it started
  };
  static constexpr double glideSeconds = 0.4;

  explicit CaptionTrackView(PlayerClock* playback, QWidget* parent = nullptr);
  ~CaptionTrackView() override;

  std::function<bool(const QUuid&)> onBegin;
  std::function<void(double start, double end)> onRetime;
  std::function<void()> onEnd;
  std::function<void(double)> onSeek;

  // New content; another document resets the view to its first fit.
  void updateContent(const std::optional<QUuid>& project, const QList<Block>& blocks, double duration,
                     const TimeMap& map, std::shared_ptr<const Waveform> waveform);
  // One display frame at a steady-clock time.
  void frameTick(double now);

  double origin() const { return origin_; }
  double scale() const { return scale_; }
  double playhead() const { return playhead_; }
  bool following() const { return following_; }
  bool gliding() const { return glide_.has_value(); }
  const std::optional<Drag>& drag() const { return drag_; }
  const std::optional<QUuid>& playingID() const { return playingID_; }
  const QList<Block>& blocks() const { return blocks_; }
  PlayheadLane* lane() const { return lane_; }
  PlayheadReturn* back() const { return back_; }
  // Times the cached layer was drawn: content, zoom, scroll, hover and drag changes.
  int layerDraws() const { return layerDraws_; }

  // Zoom by a factor about an x position; pans stop following.
  void zoom(double factor, double atX);
  void pan(double seconds);
  // The pill's press: follow again, gliding back from the current scroll.
  void returnToPlayhead();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

private:
  double xOf(double t) const { return CaptionTrackRules::x(t, origin_, scale_); }
  double timeAt(double x) const { return CaptionTrackRules::time(x, origin_, scale_); }
  double span() const { return CaptionTrackRules::visibleSpan(width(), scale_); }
  void fit();
  void clampOrigin();
  void layoutLane();
  void updateReturn();
  void redraw();
  void stopFollowing();
  std::optional<std::pair<int, Grab>> hitAt(QPointF p) const;
  void setHover(const std::optional<std::pair<QUuid, Grab>>& hover);
  void setCursorFor(const std::optional<std::pair<int, Grab>>& hit);
  void scrub(double x);
  double playerNow() const;
  void drawLayer(QPainter& p) const;
  void drawRuler(QPainter& p) const;
  void drawWaveform(QPainter& p) const;
  void drawBlocks(QPainter& p) const;

  PlayerClock* playback_;
  PlayheadLane* lane_;
  PlayheadReturn* back_;
  FrameTicker* ticker_;
  std::optional<QUuid> project_;
  QList<Block> blocks_;
  double duration_ = 0;
  TimeMap map_;
  std::shared_ptr<const Waveform> waveform_;
  double origin_ = 0;
  double scale_ = 0;
  std::optional<std::pair<QUuid, Grab>> hover_;
  std::optional<Drag> drag_;
  bool scrubbing_ = false;
  std::optional<double> pinned_;
  double playhead_ = -1;
  std::optional<QUuid> playingID_;
  bool following_ = true;
  int seenSeeks_ = 0;
  std::optional<Glide> glide_;
  QPixmap layer_;
  bool layerDirty_ = true;
  int layerDraws_ = 0;
};
