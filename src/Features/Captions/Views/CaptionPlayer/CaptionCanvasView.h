#pragma once

#include "Features/Captions/Engine/CaptionDraft.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Engine/VideoFrame.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasRules.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CaptionProject;
class CoalescedRefresh;
class FrameTicker;
class QMenu;

// The video stage: the document's picture cropped and zoomed as its framing
// says, the caption of the moment drawn live over it by the caption renderer,
// then the safe-zone guides, the centre snap lines, the selection frame with
// its corner handles and the hint chip. Captions are dragged and resized,
// a cropped picture is panned and pinched, a click plays or pauses, and Space
// and the arrows drive the player. It never edits the document: every change
// leaves through one of the four callbacks.
class CaptionCanvasView : public QWidget {
  Q_OBJECT

public:
  using Corner = CaptionCanvasRules::Corner;
  using Grab = CaptionCanvasRules::Grab;

  // Everything that changes the caption drawing; equal keys draw the same picture.
  struct RenderKey {
    int index = -1;
    qint64 renderer = -1;
    int word = -1;
    int tick = -1;
    std::optional<size_t> drag;
    bool operator==(const RenderKey&) const = default;
  };

  explicit CaptionCanvasView(CaptionPlayback* playback, QWidget* parent = nullptr);
  ~CaptionCanvasView() override;

  // The document to show; its changes are read again once per event-loop pass.
  void setProject(CaptionProject* project);
  CaptionProject* project() const { return project_; }
  // Reads the document now (the bridge update).
  void refresh();
  void setMovesTogether(bool together) { movesTogether_ = together; }

  std::function<bool(const TimedCue& cue, const CaptionPlace& place, bool together)> onMove;
  std::function<void(const QUuid& cue)> onResetPlace;
  std::function<void(double fontSize)> onResize;
  std::function<void(const VideoFrame& frame, const QString& undoName)> onReframe;

  // One display frame: reads the player at the tick's steady-clock time and
  // repaints what changed. The frame ticker calls it; tests call it directly.
  void frameTick(double steadySeconds);

  QRectF videoRect() const;
  const TimedCue* shownAt(double t) const;
  RenderKey renderKey(double t) const;
  std::optional<QRectF> selectionBox(const TimedCue& cue) const;
  // What a press at p would take hold of.
  std::optional<Grab> grabAt(QPointF p) const;
  bool canPanAt(QPointF p) const;
  // The context menu for a secondary click at p, or null; the caller owns it.
  QMenu* menuAt(QPointF p);
  // A key press through the canvas's guards; true when the player took it.
  bool handleKey(QKeyEvent* event);

  // For tests and pictures.
  int captionRenders() const { return renders_; }
  double displayTime() const { return displayTime_; }
  bool hovering() const { return hovering_; }
  bool centerLineShown() const { return centerLine_; }
  bool centerColumnShown() const { return centerColumn_; }
  // The hint chip's text; empty while hidden.
  QString chipText() const;
  const std::optional<VideoFrame>& framePreview() const { return framePreview_; }
  bool tickerRunning() const;
  const QSizeF& videoSize() const { return videoSize_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  struct Gesture {
    Grab grab;
    QPointF start;
    CaptionStyle style;
    TimedCue cue;
    CaptionPlace place;
    QPointF center;
    double distance = 12;
  };
  struct Pan {
    QPointF start;
    VideoFrame frame;
    bool moved = false;
  };
  struct Preview {
    CaptionStyle style;
    std::shared_ptr<CaptionRenderer> renderer;
    qint64 id = 0;
  };

  const TimedCue* cueUnderPlayhead() const;
  CaptionRenderer& activeRenderer() const;
  qint64 activeRendererId() const;
  const VideoFrame& currentFrame() const { return framePreview_ ? *framePreview_ : frameSetting_; }
  void layoutPicture();
  void renderCaption();
  void updateCursor(QPointF p);
  void dragVideo(QPointF p);
  void finishPan(QPointF p);
  void pinch(double magnification, bool ended);
  void followActivity();
  bool together(Qt::KeyboardModifiers modifiers) const;
  std::pair<QString, QString> chipParts() const;

  QPointer<CaptionPlayback> playback_;
  QPointer<CaptionProject> project_;
  QList<QMetaObject::Connection> connections_;
  CoalescedRefresh* refresh_;
  FrameTicker* ticker_;

  QSizeF videoSize_{16, 9};
  QSizeF sourceSize_;
  VideoFrame frameSetting_;
  std::optional<VideoFrame> framePreview_;
  std::optional<Pan> pan_;
  // The run of quick presses the last press belongs to: Qt marks only the
  // second as a double click, so a third would count as a new click.
  struct Clicks {
    int count = 0;
    quint64 at = 0;  // the event's timestamp, ms
    QPointF where;
  } clicks_;
  bool hasVideo_ = false;
  CaptionStyle style_;
  std::shared_ptr<CaptionRenderer> renderer_;
  qint64 rendererId_ = 0;
  qint64 nextRendererId_ = 1;
  CaptionTimeline timeline_;
  std::optional<std::pair<QUuid, int>> version_;
  SafeZone guide_ = SafeZone::none;
  std::optional<RenderKey> drawnKey_;
  double displayTime_ = 0;
  double playerTime_ = 0;
  std::optional<Gesture> gesture_;
  std::optional<Preview> preview_;
  std::optional<TimedCue> moved_;
  bool hovering_ = false;
  bool movesTogether_ = false;
  bool centerLine_ = false, centerColumn_ = false;

  QImage picture_;          // the player's frame shown
  QRectF pictureRect_;      // where the whole source picture goes
  QImage captionImage_;     // the caption layer at device pixels
  int renders_ = 0;
  QTimer pinchEnd_;         // Ctrl+wheel has no end phase: a pause ends the pinch
};
