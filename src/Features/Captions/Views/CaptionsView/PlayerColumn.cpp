/*
 * Builds the player side of the desk: a stage with the video card, a transport bar and the caption
 * track. Playback signals drive the clock and the bar, while project and loading changes go
 * through a coalesced refresh that decides which parts show. The card is sized by hand: a resized
 * stage leads to placeCard(), and the resized card then lays out its children in eventFilter().
 * Gestures on the canvas come back through callbacks that change the project.
 */
#include "Features/Captions/Views/CaptionsView/PlayerColumn.h"

#include "Components/CoalescedRefresh.h"
#include "Components/Icon.h"
#include "Components/SegmentedSwitch.h"
#include "Components/StatusLine.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/AppSettings.h"
#include "Core/DisplayFormat.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Playback/CaptionPlayback.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Captions/Views/CaptionPlayer/CaptionCanvasView.h"
#include "Features/Captions/Views/CaptionPlayer/Scrubber.h"
#include "Features/Captions/Views/CaptionTrack/CaptionTrack.h"
#include "Features/Captions/Views/VideoFrame/FrameButton.h"

#include <QEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double cardRadius = 16;

QPainterPath cardShape(const QRectF& rect) { return Theme::continuous(rect, cardRadius); }

// The stage card's black ground.
class StageCard : public QWidget {
public:
  using QWidget::QWidget;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Filled with the same shape that StageOutline leaves open, so the black ground and the
    // outline agree at the corners.
    p.fillPath(cardShape(rect()), Qt::black);
  }
};

// The card's outline, drawn over everything inside it; clicks pass through.
// It also clips the card's contents to the rounded shape: a widget mask has
// no soft edge, so the page colour is laid, antialiased, over the corners.
class StageOutline : public QWidget {
public:
  explicit StageOutline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRect(rect());
    // The full rectangle less the rounded shape leaves just the four corners to paint.
    p.fillPath(corners.subtracted(cardShape(rect())), Theme::panel);
    p.setPen(QPen(Theme::hairline, 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is drawn half to each side of its path. The inset of 0.5 keeps the whole line
    // inside the widget, where it would otherwise be cut in half.
    p.drawPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
  }
};

// A size of 100 by 50 in an area of 300 by 200 at the origin lands at (100, 75). A size larger
// than the area sticks out on both sides.
QRect centred(QSize size, const QRect& in) {
  return QRect(in.x() + (in.width() - size.width()) / 2, in.y() + (in.height() - size.height()) / 2, size.width(),
               size.height());
}

}

PlaybackClock::PlaybackClock(CaptionPlayback* playback, QWidget* parent)
    : QWidget(parent), playback_(playback),
      label_(new TextView(text(0, 0), TypeStyle::footnote, Theme::textSecondary, {.tabular = true}, this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The label is in no layout, so it is resized by hand to its new text. updateGeometry() then
  // makes the bar's layout ask for sizeHint() again, as the size policy is fixed.
  auto update = [this] {
    label_->setText(text());
    label_->resize(label_->sizeHint());
    updateGeometry();
  };
  connect(playback, &CaptionPlayback::timeChanged, this, update);
  connect(playback, &CaptionPlayback::durationChanged, this, update);
  update();
}

QString PlaybackClock::text(double time, double duration) {
  return Format::clock(time) + QStringLiteral(" / ") + Format::clock(duration);
}

QString PlaybackClock::text() const { return playback_ ? text(playback_->time(), playback_->duration()) : text(0, 0); }

QSize PlaybackClock::sizeHint() const { return label_->sizeHint(); }

TransportBar::TransportBar(CaptionProject* project, CaptionPlayback* playback, QWidget* parent)
    : QWidget(parent), project_(project), playback_(playback) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  play_ = new TessikIconButtonShell(32, Theme::fill, QStringLiteral("Play"), [this](QPainter& painter, const QRectF& rect) {
    // The state is read at each paint, so refresh() only has to ask for a repaint to change the
    // icon.
    const bool playing = playback_ && playback_->isPlaying();
    Icon::draw(painter, rect, playing ? IconName::pause : IconName::play, 15, Theme::ink);
  });
  connect(play_, &QAbstractButton::clicked, this, [this] {
    if (playback_) playback_->toggle();
  });
  clock_ = new PlaybackClock(playback);
  // The second argument is not used: each position the scrubber reports leads to a seek.
  scrubber_ = new Scrubber([this](double position, bool) {
    if (playback_) playback_->seek(position);
  });
  std::vector<SegmentOption> options;
  for (float rate : CaptionPlayback::rates())
    options.push_back({double(rate), QString::number(rate) + QStringLiteral("×"), std::nullopt});
  // The options and the current rate are both widened from float to double. A rate such as 1.1
  // then has the same double on both sides, which a double literal 1.1 would not have.
  rates_ = new SegmentedSwitch(options, double(playback->rate()), [this](const QVariant& value) {
    if (playback_) playback_->setRate(float(value.toDouble()));
  });
  frame_ = new FrameButton(project);
  row->setSpacing(0);
  // 10 pt between items; the scrubber's knob room overlaps the spacing beside it.
  const int beside = 10 - int(Scrubber::knobRoom);
  row->addWidget(play_);
  row->addSpacing(10);
  row->addWidget(clock_);
  row->addSpacing(beside);
  row->addWidget(scrubber_, 1);
  row->addSpacing(beside);
  row->addWidget(rates_);
  row->addSpacing(10);
  row->addWidget(frame_);
  for (auto signal : {&CaptionPlayback::isPlayingChanged, &CaptionPlayback::timeChanged,
                      &CaptionPlayback::durationChanged, &CaptionPlayback::rateChanged})
    connect(playback, signal, this, &TransportBar::refresh);
  // Media can arrive after the bar is built, and whether it has video decides if the frame button
  // shows.
  if (project) connect(project, &CaptionProject::mediaChanged, this, &TransportBar::refresh);
  refresh();
}

void TransportBar::refresh() {
  if (!playback_) return;
  const QString help = playback_->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
  // The button's tooltip and accessible name tell what a click will do next, so they change with
  // the playing state.
  play_->setToolTip(help);
  play_->setAccessibleName(help);
  play_->update();
  scrubber_->setValue(playback_->time());
  scrubber_->setTotal(playback_->duration());
  rates_->setValue(double(playback_->rate()));
  // The frame button needs a picture to act on, so it stays hidden for sound files and while there
  // is no media.
  frame_->setVisible(project_ && project_->media() && project_->media()->hasVideo);
}

PlayerColumn::PlayerColumn(CaptionStore* store, CaptionProject* project, CaptionPlayback* playback, PlayerClock* clock,
                           QWidget* parent)
    : QWidget(parent), store_(store), project_(project), playback_(playback),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  stage_ = new QWidget;
  stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Neither the stage nor the card has a layout. Watching both gives the chain its two steps: the
  // stage's size sets the card, and the card's size sets what is inside it.
  stage_->installEventFilter(this);
  card_ = new StageCard(stage_);
  card_->setAccessibleName(QStringLiteral("Video preview"));
  card_->installEventFilter(this);
  // The children of the card are created from the bottom up: siblings made later are drawn above
  // the canvas.
  canvas_ = new CaptionCanvasView(playback, card_);
  failure_ = new StatusLine(QString(), StatusLine::Tone::failure, card_);
  opening_ = new TessikSpinner(Theme::textSecondary, 18, card_);
  loading_ = new TessikSpinner(Theme::textSecondary, 18, card_);
  loading_->setAttribute(Qt::WA_TransparentForMouseEvents);
  headphones_ = new Icon(IconName::headphones, 28, Theme::iconMuted, card_);
  headphones_->setAttribute(Qt::WA_TransparentForMouseEvents);
  unopened_ = new Icon(IconName::alertCircle, 28, Theme::danger, card_);
  unopened_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Owned by the card and not kept in a field; eventFilter() finds it again by its type.
  new StageOutline(card_);
  column->addWidget(stage_, 1);

  transport_ = new TransportBar(project, playback);
  column->addWidget(transport_);
  track_ = new CaptionTrack(clock);
  track_->setProject(project);
  column->addWidget(track_);

  // The result tells the canvas whether the move was taken; without a project it is false.
  canvas_->onMove = [this](const TimedCue& cue, const CaptionPlace& place, bool together) {
    return project_ && project_->move(cue, place, together);
  };
  // The canvas knows only the id, so the cue is looked up among the derived cues. An id that is no
  // longer there changes nothing.
  canvas_->onResetPlace = [this](const QUuid& id) {
    if (!project_) return;
    for (const CaptionCue& cue : project_->derived().cues)
      if (cue.id() == id) {
        project_->resetPlace(cue);
        // Ends the walk at once, since the reset may change the very list the loop runs over.
        return;
      }
  };
  canvas_->onResize = [this](double size) {
    if (project_)
      project_->edit(QStringLiteral("Change Size"), std::nullopt, [&](CaptionDraft& d) { d.style.fontSize = size; });
  };
  canvas_->onReframe = [this](const VideoFrame& frame, const QString& name) {
    // The frame from the canvas replaces the project's whole frame, and the name given by the
    // canvas is passed on with the edit.
    if (project_) project_->reframe(name, std::nullopt, [&](VideoFrame& f) { f = frame; });
  };
  canvas_->setProject(project);
  if (store) {
    // Read once here and again on each change of the setting, so the canvas follows it while the
    // column is open.
    canvas_->setMovesTogether(store->settings().moveCaptionsTogether());
    connect(&store->settings(), &AppSettings::moveCaptionsTogetherChanged, this, [this] {
      if (store_) canvas_->setMovesTogether(store_->settings().moveCaptionsTogether());
    });
  }
  if (project)
    for (auto signal : {&CaptionProject::revisionChanged, &CaptionProject::mediaChanged, &CaptionProject::phaseChanged})
      connect(project, signal, refresh_, &CoalescedRefresh::schedule);
  connect(playback, &CaptionPlayback::loadingChanged, refresh_, &CoalescedRefresh::schedule);
  connect(playback, &CaptionPlayback::errorChanged, refresh_, &CoalescedRefresh::schedule);
  refresh();
}

PlayerColumn::~PlayerColumn() = default;

// The width divided by the height of the output: 1080 by 1920 gives 0.5625. Without media, for
// sound only, or when a side is not positive, 16:9 is used, which also avoids a division by zero.
double PlayerColumn::stageRatio(const CaptionProject& project) {
  const QSizeF output = project.outputSize();
  if (!project.media()) return 16.0 / 9;
  if (project.media()->hasVideo && output.width() > 0 && output.height() > 0) return output.width() / output.height();
  return 16.0 / 9;
}

// The card's geometry is relative to the stage, so the stage's position is added to give column
// coordinates.
QRect PlayerColumn::stageCardRect() const { return card_->geometry().translated(stage_->pos()); }

void PlayerColumn::refresh() {
  if (!project_) return;
  const std::optional<CaptionMedia>& media = project_->media();
  const CaptionPhase& phase = project_->phase();
  // The document failed to open, or the player could not build what it plays.
  const QString playbackError = media && playback_ && !playback_->hasItem() && !playback_->loading() &&
                                        playback_->project() == project_
                                    ? playback_->error()
                                    : QString();
  // A file that could not be opened is told once, in the desk header's status;
  // the card only marks it. A player that cannot play says so here.
  const bool unopened = !media && phase.kind == CaptionPhase::Kind::failed && !phase.message.isEmpty();
  const bool failed = !playbackError.isEmpty();
  canvas_->setVisible(media.has_value());
  failure_->setVisible(failed);
  if (failed) {
    failure_->setText(playbackError);
    QResizeEvent relayout(card_->size(), card_->size());
    // The new text can need another size while the card keeps its own, so no resize event would
    // come. The filter is called directly with an event of equal old and new size to lay out the
    // line again, after the text is set.
    eventFilter(card_, &relayout);
  }
  unopened_->setVisible(unopened);
  unopened_->setAccessibleName(unopened ? phase.message : QString());
  // Spins while the document has neither media nor an error to show.
  opening_->setVisible(!media && !failed && !unopened);
  headphones_->setVisible(media && !media->hasVideo);
  loading_->setVisible(media && playback_ && playback_->loading());
  transport_->setVisible(media.has_value());
  // The track needs a finished document with at least one cue on its timeline, otherwise the stage
  // gets the room.
  track_->setVisible(media && phase.kind == CaptionPhase::Kind::ready && !project_->derived().timeline.cues.isEmpty());
  // New media can change the ratio without changing the stage's size, so the card is placed here
  // as well as on resize.
  placeCard();
}

// Fits the largest card of the right ratio into the stage, trying the full width first. In 800 by
// 400 at 16:9 the width would need a height of 450, so the height is kept and the card becomes 711
// by 400. A ratio of 0.5625 gives 225 by 400.
void PlayerColumn::placeCard() {
  if (!project_) return;
  const QRect space = stage_->rect();
  const double ratio = stageRatio(*project_);
  QSize size(space.width(), int(std::round(space.width() / ratio)));
  if (size.height() > space.height()) size = QSize(int(std::round(space.height() * ratio)), space.height());
  card_->setGeometry(centred(size, space));
}

void PlayerColumn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeCard();
}

bool PlayerColumn::eventFilter(QObject* watched, QEvent* event) {
  // The filter only watches. Events are handed to the base class and not used up, so the stage and
  // the card still handle their own resizing.
  if (event->type() != QEvent::Resize) return QWidget::eventFilter(watched, event);
  if (watched == stage_) {
    placeCard();
  } else if (watched == card_) {
    const QRect inside = card_->rect();
    canvas_->setGeometry(inside);
    // The failure's line stands centred, at least 24 points inside the card.
    const QRect room = inside.adjusted(24, 24, -24, -24);
    // The width is settled first because the height of wrapped text depends on it. In a card 300
    // wide the line gets at most 252.
    const int lineWidth = std::min(failure_->sizeHint().width(), room.width());
    const int lineHeight = failure_->hasHeightForWidth() ? failure_->heightForWidth(lineWidth) : failure_->sizeHint().height();
    failure_->setGeometry(centred(QSize(lineWidth, std::min(lineHeight, room.height())), inside));
    opening_->setGeometry(centred(opening_->sizeHint(), inside));
    loading_->setGeometry(centred(loading_->sizeHint(), inside));
    headphones_->setGeometry(centred(headphones_->sizeHint(), inside));
    unopened_->setGeometry(centred(unopened_->sizeHint(), inside));
    for (QObject* child : card_->children())
      if (auto* outline = dynamic_cast<StageOutline*>(child)) {
        outline->setGeometry(inside);
        // Raised on each layout so that the corners and the hairline stay above the other
        // children.
        outline->raise();
      }
  }
  return QWidget::eventFilter(watched, event);
}
