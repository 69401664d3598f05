/*
 * Builds and paints the activity ring and fills its popover. Signals from the caption store and
 * its projects go to steps_, which hands the model its steps; the model's own signals come back to
 * refresh(), which shows or hides the button, repaints it and rebuilds an open popover. Clicks and
 * closings take another path, through rules_, whose onChange calls showPopover(). The popover's
 * widgets are snapshots, made anew on each pass, so rows are matched across rebuilds by item id.
 */
#include "Features/Activity/Views/ActivityButton.h"

#include "Components/CoalescedRefresh.h"
#include "Components/FrameClock.h"
#include "Components/HoverRow.h"
#include "Components/Icon.h"
#include "Components/LocalThumbnail.h"
#include "Components/Popover.h"
#include "Components/ProgressRing.h"
#include "Components/ScrollBars.h"
#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TessikProgress.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Components/LayoutSlide.h"
#include "Components/Transition.h"
#include "Core/AlloText.h"
#include "Core/DisplayFormat.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Store/CaptionStore.h"
#include "Features/Files/Views/FileManager.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Rules = ActivityPopoverRules;

// The dynamic property that marks a work row with its item's id. activityRow() sets it; row() and
// the slide's item list read it. Result rows carry none, so they are neither found nor slid.
constexpr const char* rowKey = "activityItemID";

// The timer used when none is injected: each wait is a single-shot QTimer that is a child of
// owner, and the returned function cancels it by deleting it.
ActivityPopoverRules::Timer eventLoopTimer(QObject* owner) {
  return [owner](int ms, std::function<void()> fn) -> std::function<void()> {
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, fn = std::move(fn)] {
      // The timer is still emitting here, so it may only be deleted later, once control is back in
      // the event loop.
      timer->deleteLater();
      fn();
    });
    timer->start(ms);
    // The cancel function can outlive the timer. The QPointer turns null when the timer is
    // deleted, so a late cancel does nothing.
    QPointer<QTimer> guard(timer);
    return [guard] {
      if (guard) guard->deleteLater();
    };
  };
}

// The label has no parent yet; the layout it is added to gives it one.
TextView* label(const QString& s, TypeStyle style, QColor color, AlloText::Options options = {}) {
  auto* view = new TextView(s, style, color, options);
  return view;
}

// A list of rows that grows with its content up to 360, then scrolls.
QWidget* scroller(QWidget* rows) {
  auto* area = new QScrollArea;
  area->setFocusPolicy(Qt::NoFocus);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  ScrollBars::apply(area);
  QPalette palette = area->palette();
  // With Window and Base fully transparent, whatever lies behind the list shows through wherever a
  // background is filled from the palette.
  for (auto role : {QPalette::Window, QPalette::Base}) palette.setColor(role, QColor(0, 0, 0, 0));
  area->setPalette(palette);
  area->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  area->setWidget(rows);
  // The height is taken once, so rows must be complete before this call: 200 of content gives 200,
  // 500 gives 360. A fixed height also sets the maximum height, which showPopover() reads as the
  // height to animate to.
  area->setFixedHeight(std::min(360, rows->sizeHint().height()));
  return area;
}

// The tool's small badge over a thumbnail's bottom trailing corner.
class Badge : public QWidget {
public:
  Badge(Tab tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    setFixedSize(18, 18);
    // The badge lies over the thumbnail; presses on it have to reach the row below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::card);
    painter.drawEllipse(rect());
    const IconName icon = tool_ == Tab::captions ? IconName::captions : tool_ == Tab::history ? IconName::clock : IconName::settings;
    Icon::draw(painter, QRectF(rect()), icon, 12, tool_ == Tab::captions ? Theme::brand : Theme::ink);
  }

private:
  Tab tool_;
};

// A row that acts when the left button is released over it. A press dragged off the row and let go
// outside does nothing.
class ClickRow : public HoverRow {
public:
  explicit ClickRow(std::function<void()> onClick) : onClick_(std::move(onClick)) {}

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The callback comes last: opening a work row closes the popover that holds it, so nothing of
    // the row may be used afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

private:
  std::function<void()> onClick_;
};

// Stacks the children in a new widget without margins. Null children are skipped, so a caller can
// pass an optional part, as activityRow() does with its progress bar.
QWidget* column(std::initializer_list<QWidget*> children, int spacing) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* child : children)
    if (child) layout->addWidget(child);
  return box;
}

// Builds a work row from the item's values at this moment. Nothing in it follows the item later;
// new progress shows when refresh() has the content built again.
QWidget* activityRow(const ActivityItem& item, std::function<void()> onOpen, std::function<void()> onCancel) {
  auto* row = new ClickRow(std::move(onOpen));
  row->setAccessibleName(item.title);
  row->setProperty(rowKey, item.id);
  auto* thumb = new QWidget;
  thumb->setFixedSize(62, 38);
  auto* picture = new LocalThumbnail(item.image, item.icon, 56, thumb);
  picture->move(0, 3);
  auto* badge = new Badge(item.tool, thumb);
  // This comes to x 44 and y 20, so the 18 wide badge ends at 62 and 38, exactly the corner of the
  // thumbnail's box.
  badge->move(56 - 18 + 6, 32 - 18 + 6);
  row->addWidget(thumb);
  auto* title = label(item.title, TypeStyle::calloutMedium, Theme::ink, {.maxLines = 1, .elision = Qt::ElideMiddle});
  title->setWraps(true);
  // The title may lose its middle to fit on one line; the tooltip gives it in full.
  title->setToolTip(item.title);
  auto* status = new QWidget;
  auto* line = new QHBoxLayout(status);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* statusText = label(item.status, TypeStyle::footnote, Theme::textSecondary, {.tabular = true, .maxLines = 1});
  statusText->setWraps(true);
  // The status takes the spare width and the detail beside it has no stretch, so the detail stays
  // at the trailing edge.
  line->addWidget(statusText, 1);
  if (item.detail) line->addWidget(label(*item.detail, TypeStyle::footnote, Theme::textSecondary, {.tabular = true}));
  // Stays null for an item that isn't running, and column() then leaves no gap for it.
  QWidget* progress = nullptr;
  if (item.isRunning) {
    auto* bar = new TessikProgress(item.progress, 4);
    bar->setFixedHeight(4);
    progress = bar;
  }
  auto* words = column({title, progress, status}, 3);
  words->setMinimumWidth(0);
  row->addWidget(words, 1);
  auto* cancel = new TessikIconButton(IconName::stop, 14, 28, QStringLiteral("Cancel"));
  QObject::connect(cancel, &QAbstractButton::clicked, cancel, std::move(onCancel));
  row->addWidget(cancel);
  return row;
}

// Builds the row of an ended export. Any phase other than done is shown as a failure with a Retry
// button, so the caller should pass ended jobs only.
QWidget* resultRow(const CaptionExportJob& job, CaptionStore& store) {
  auto* row = new HoverRow;
  const IconName icon = job.plan.kind.videoOptions() ? IconName::video
                        : job.plan.kind.isOverlay() ? IconName::palette
                                                     : IconName::fileText;
  row->addWidget(new LocalThumbnail(job.thumbnail, icon, 56));
  // Shows the name of the file written, if the job has one, and otherwise the job's own filename.
  const QString name = job.outputURL ? QFileInfo(*job.outputURL).fileName() : job.filename;
  auto* title = label(name, TypeStyle::calloutMedium, Theme::ink, {.maxLines = 1, .elision = Qt::ElideMiddle});
  title->setWraps(true);
  title->setToolTip(name);
  const bool done = job.phase == JobPhase::done;
  QString status;
  // A saved file of unknown size reads just "Saved", and a failure with a missing or empty error
  // text gets a general sentence, so the status line is never blank.
  if (done) status = job.outputSize ? QStringLiteral("Saved, ") + Format::bytes(*job.outputSize) : QStringLiteral("Saved");
  else status = job.error && !job.error->isEmpty() ? *job.error : QStringLiteral("Something went wrong.");
  auto* line = new StatusLine(status, done ? StatusLine::Tone::success : StatusLine::Tone::failure);
  auto* words = column({title, line}, 3);
  words->setMinimumWidth(0);
  row->addWidget(words, 1);
  auto* button = new TessikButton(done ? QStringLiteral("Show in File Manager") : QStringLiteral("Retry"),
                                  TessikButton::Variant::primary, TessikButton::Size::sm);
  // The click comes long after this call, so the button's handler keeps copies of the id and path
  // instead of a reference to the job. The store is held by reference and must outlive the row.
  const QUuid id = job.id;
  const std::optional<QString> file = job.outputURL;
  QObject::connect(button, &QAbstractButton::clicked, button, [done, file, id, &store] {
    // The file may have been moved or deleted since the export, so it is looked for at the click;
    // if it is gone, the click does nothing.
    if (!done) store.retryExport(id);
    else if (file && QFileInfo::exists(*file)) FileManager::reveal(*file);
  });
  row->addWidget(button);
  return row;
}

}

// The model and the store are kept by reference and must outlive the button. eventLoopTimer() may
// take this in the initializer list because the QObject base is already built by then.
ActivityButton::ActivityButton(Activity& activity, CaptionStore& captions, std::function<void(Tab)> onOpen, Timer timer,
                               QWidget* parent)
    : FilledPressButton(FilledPressButton::circle(), QColor(0, 0, 0, 0), Theme::fillHover, parent),
      activity_(activity),
      captions_(captions),
      onOpen_(std::move(onOpen)),
      rules_(timer ? std::move(timer) : eventLoopTimer(this), [this] { activity_.acknowledge(); }),
      popover_(new Popover) {
  setFixedSize(32, 32);
  // A click on the button while the notice shows replaces it with the list.
  popover_->setAnchorTakesPresses(true);
  ticker_ = new FrameTicker(this, 1.0 / 30);
  // The content is replaced between capture() and play(), so the old and the new widget of an item
  // share only the id, which is used as the key here.
  rowSlide_ = new LayoutSlide(
      popover_,
      [this] {
        QList<LayoutSlide::Item> rows;
        if (popover_->content())
          for (QWidget* child : popover_->content()->findChildren<QWidget*>())
            if (const QUuid id = child->property(rowKey).toUuid(); !id.isNull()) rows.append({id.toString(), child});
        return rows;
      },
      Motion::enter());
  // Each step of the animation resizes whichever scroll area the popover holds now, not the one it
  // began with. A notice has none, and the step is then ignored.
  connect(&listHeight_, &AnimatedValue::changed, this, [this] {
    QScrollArea* area = listArea();
    if (!area) return;
    area->setFixedHeight(static_cast<int>(std::lround(listHeight_.toDouble())));
    // No scroll bar flashes while the list grows into its height.
    const bool growing = listHeight_.value() != listHeight_.target();
    area->setVerticalScrollBarPolicy(growing ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  });
  connect(this, &QAbstractButton::clicked, this, [this] { rules_.click(canOpen()); });
  rules_.onChange = [this](Rules::Popover state) { showPopover(state); };
  // Only a closing that the rules didn't order themselves is reported to them; closingByRule_ is
  // set while showPopover() dismisses the popover.
  connect(popover_, &Popover::closed, this, [this] {
    if (!closingByRule_) rules_.dismissed();
  });
  connect(&activity_, &Activity::phaseChanged, this, &ActivityButton::refresh);
  connect(&activity_, &Activity::resultIDsChanged, this, &ActivityButton::refresh);
  // The rules hear of the notice first, so refresh() already works with the state they have
  // chosen.
  connect(&activity_, &Activity::noticeChanged, this, [this] {
    rules_.noticeChanged(activity_.notice().has_value());
    refresh();
  });
  // One update per event-loop pass, however many signals came in it.
  steps_ = new CoalescedRefresh(this, [this] {
    // The project list may have changed since the last pass, so new projects are connected before
    // the steps are read.
    watchProjects();
    // refresh() follows outright, so a change that none of the model's signals reports still
    // reaches the ring and an open list.
    activity_.update(activity_.steps());
    refresh();
  });
  connect(&captions_, &CaptionStore::projectsChanged, steps_, &CoalescedRefresh::schedule);
  connect(&captions_, &CaptionStore::exportsChanged, steps_, &CoalescedRefresh::schedule);
  connect(&finished_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  // The first pass runs directly instead of through steps_, so the button is right as soon as it
  // is built.
  watchProjects();
  activity_.update(activity_.steps());
  // A round already finished at this point shows its icon at once, without a turn from the ring.
  // This needs the phase that the update above has just set.
  finished_.jumpTo(activity_.phase().kind == Activity::Phase::Kind::finished ? 1.0 : 0.0);
  refresh();
}

// The popover is made without a parent, so the button deletes it. That happens in the destructor's
// body, while rules_ and the other members its callbacks use still exist.
ActivityButton::~ActivityButton() { delete popover_; }

QString ActivityButton::countText(int count) {
  return count < 100 ? QString::number(count) : QString::fromLatin1(activityCountCap);
}

// A finished round without result jobs still shows its icon, but a click on it opens nothing.
bool ActivityButton::canOpen() const {
  if (activity_.phase().kind == Activity::Phase::Kind::running) return true;
  return !activity_.results().isEmpty();
}

// Runs on every pass of steps_, so it must be repeatable: the old connection is cut before a new
// one is made. Without that, each pass would add one more connection for the same project.
void ActivityButton::watchProjects() {
  for (const auto& project : captions_.projects()) {
    disconnect(project.get(), &CaptionProject::phaseChanged, steps_, nullptr);
    connect(project.get(), &CaptionProject::phaseChanged, steps_, &CoalescedRefresh::schedule);
  }
}

// Null while the popover is empty or shows a notice; the work list and the results both have a
// scroll area.
QScrollArea* ActivityButton::listArea() const {
  return popover_->content() ? popover_->content()->findChild<QScrollArea*>() : nullptr;
}

// Searches the content the popover holds now, so the answer changes with setContent():
// showPopover() finds leaving rows before that call and arriving rows after it.
QWidget* ActivityButton::row(const QUuid& id) const {
  if (!popover_->content()) return nullptr;
  // A widget without the property reads as a null id, so a null id asked for would match the first
  // such widget if it weren't ruled out.
  for (QWidget* child : popover_->content()->findChildren<QWidget*>())
    if (child->property(rowKey).toUuid() == id && !id.isNull()) return child;
  return nullptr;
}

// Brings the button, its tooltip and an open popover in line with the model. It only reads the
// model, so it can run at any time and repeatedly.
void ActivityButton::refresh() {
  const auto& phase = activity_.phase();
  const bool idle = phase.kind == Activity::Phase::Kind::idle;
  if (phase.kind == Activity::Phase::Kind::running) {
    // The finished phase no longer tells the ring's progress or count, so both are kept here for
    // paintLabel() to fade out.
    lastRunning_ = phase;
    lastCount_ = static_cast<int>(activity_.items().size());
  }
  // The button comes and goes with a fade and a scale from 0.6, a plain fade when motion is reduced.
  Transition::setShown(this, !idle, Motion::swap(), Motion::swap(), {.scale = 0.6, .fadesWhenReduced = true});
  // Going away, it is no Tab stop.
  setFocusPolicy(idle ? Qt::NoFocus : Qt::TabFocus);
  // Finishing and starting again both animate. Idle paints nothing, so the value drops straight to
  // 0 and the next round begins with a plain ring.
  if (phase.kind == Activity::Phase::Kind::finished) finished_.setTarget(1.0, Motion::swap(), !isVisible());
  else if (phase.kind == Activity::Phase::Kind::running) finished_.setTarget(0.0, Motion::swap(), !isVisible());
  else finished_.jumpTo(0.0);
  // Only the spinner moves by itself.
  ticker_->setActive(activity_.phase().kind == Activity::Phase::Kind::running && activity_.phase().progress <= 0);
  if (toolTip() != activity_.summary()) {
    // A tooltip on screen keeps the text it opened with: a stale one goes.
    if (QToolTip::isVisible() && QToolTip::text() == toolTip()) QToolTip::hideText();
    setToolTip(activity_.summary());
  }
  // Before anything has run the summary is empty; the button is still named.
  setAccessibleName(activity_.summary().isEmpty() ? QStringLiteral("Activity") : activity_.summary());
  // A list with nothing left to show closes here, through onChange and showPopover(). The notice
  // is spared: it needs neither work nor results and has its own wait.
  if (!canOpen() && rules_.popover() != Rules::Popover::notice) rules_.cannotOpen();
  // onChange speaks only when the state changes. An open popover whose content alone is out of
  // date is rebuilt by this call.
  if (rules_.popover() != Rules::Popover::none) showPopover(rules_.popover());
  // The button stays filled while the list is open. A notice, which no click has opened, leaves it
  // clear.
  setFills(rules_.popover() == Rules::Popover::list ? Theme::fillHover : QColor(0, 0, 0, 0),
           QColor::fromRgbF(1, 1, 1, 0.06f));
  // Progress and count can change while finished_ stands still, so a repaint is asked for each
  // time.
  update();
}

// Called by the rules when the state changes, and by refresh() with the same state to renew the
// content. Only the second kind of call can find the list already open and animate its rows.
void ActivityButton::showPopover(Rules::Popover state) {
  if (state == Rules::Popover::none) {
    // Forgets the list, so the next one to open appears whole instead of animating from the rows
    // of the last.
    listShown_ = false;
    closingByRule_ = true;
    popover_->dismiss();
    closingByRule_ = false;
    setFills(QColor(0, 0, 0, 0), QColor::fromRgbF(1, 1, 1, 0.06f));
    return;
  }
  // A hidden button can't anchor a popover. The rules keep their state, so a later refresh() with
  // the button visible opens it if the state still holds.
  if (!isVisible()) return;
  // The popover tells more than the tooltip, which would stand over it.
  if (QToolTip::isVisible() && QToolTip::text() == toolTip()) QToolTip::hideText();
  // The rules use one state for both the work list and the results; only running work has rows
  // that can be followed by id.
  const bool list = state == Rules::Popover::list && activity_.phase().kind == Activity::Phase::Kind::running;
  QList<QUuid> ids;
  if (list)
    for (const ActivityItem& item : activity_.items()) ids << item.id;
  // Rows that go fade out in place over the popover while the rows below move
  // up into their place; new rows push the others down.
  const bool animateRows = list && listShown_ && popover_->isOpen();
  // This must precede setContent(), while the old rows still exist. If the list was A, B, C and is
  // now A, C, D, B fades out here, D appears further down, and A and C slide.
  if (animateRows) {
    rowSlide_->capture();
    for (const QUuid& id : lastItemIDs_)
      if (!ids.contains(id)) Transition::leave(row(id), Motion::exit(), {}, popover_);
  }
  // Copied because lastItemIDs_ is overwritten before the new rows are picked out.
  const QList<QUuid> before = lastItemIDs_;
  // Minus one means there is no earlier height to start from, and the height then isn't animated.
  const int heightBefore = animateRows && listArea() ? listArea()->height() : -1;
  popover_->setContent(makeContent(state));
  popover_->open(this, Popover::Edge::bottom, Popover::Align::center);
  listShown_ = list;
  lastItemIDs_ = ids;
  // Notices, results and a list that has just opened need no row animation.
  if (!animateRows) return;
  for (const QUuid& id : ids)
    if (!before.contains(id)) Transition::appear(row(id), Motion::enter());
  // The list, and the card around it, grow or shrink with the rows.
  if (QScrollArea* area = listArea(); area && heightBefore >= 0) {
    // The new scroll area is built at its final height, so its maximum is the target. Going from
    // 120 to 200, the value jumps to 120 and then runs to 200.
    const double height = area->maximumHeight();
    // A list rebuilt on its way to the same height carries on as it was.
    if (!listHeight_.animating() || listHeight_.target() != height) listHeight_.jumpTo(double(heightBefore));
    // Brings the new area to the animation's present height at once; otherwise it would stand at
    // its full height until the next step.
    area->setFixedHeight(static_cast<int>(std::lround(listHeight_.toDouble())));
    listHeight_.setTarget(height, Motion::enter());
  }
  // Comes last, when the new rows are in place and the list has its starting height.
  rowSlide_->play();
}

QWidget* ActivityButton::makeContent(Rules::Popover state) {
  if (state == Rules::Popover::notice && activity_.notice()) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    for (const QString& name : activity_.notice()->names) {
      auto* line = label(name + QStringLiteral(" is exported."), TypeStyle::calloutMedium, Theme::ink, {.maxLines = 2});
      // 292, the box's 320 less its margins of 14 on either side.
      line->setWraps(true, 320 - 28);
      layout->addWidget(line);
    }
    box->setMaximumWidth(320);
    return box;
  }
  auto* box = new QWidget;
  // The width is fixed, so work that comes and goes changes only the height of the card.
  box->setFixedWidth(380);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* rows = new QWidget;
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(6, 6, 6, 6);
  list->setSpacing(2);
  if (activity_.phase().kind == Activity::Phase::Kind::running) {
    auto* heading = column({label(Format::percent(activity_.phase().progress), TypeStyle::dialogTitle, Theme::ink, {.tabular = true}),
                            label(activity_.summary(), TypeStyle::footnote, Theme::textSecondary, {.tabular = true})},
                           2);
    heading->layout()->setContentsMargins(16, 14, 16, 10);
    layout->addWidget(heading);
    // The heading above brings its own bottom margin of 10, so the list needs none at its top.
    list->setContentsMargins(6, 0, 6, 6);
    for (const ActivityItem& item : activity_.items()) {
      const Tab tool = item.tool;
      const QUuid id = item.id;
      list->addWidget(activityRow(
          item,
          [this, tool] {
            // Closes the popover, and acknowledges the results, before the tab changes.
            rules_.rowOpened();
            onOpen_(tool);
          },
          [this, tool, id] {
            if (tool == Tab::captions) captions_.cancel(id);
          }));
    }
  } else {
    for (const CaptionExportJob& job : activity_.results()) list->addWidget(resultRow(job, captions_));
  }
  // Takes up spare height, so the rows stay packed at the top when the list is taller than they
  // are, as it is while shrinking.
  list->addStretch(1);
  layout->addWidget(scroller(rows));
  return box;
}

// Draws from its arguments alone, apart from the theme, so paintLabel() can pass a phase and count
// that the model no longer holds.
void ActivityButton::paintRing(QPainter& painter, const QRectF& square, const Activity::Phase& phase, int count,
                               bool failed, double seconds) {
  using Kind = Activity::Phase::Kind;
  if (phase.kind == Kind::idle) return;
  const double size = square.width();
  if (phase.kind == Kind::finished) {
    Icon::draw(painter, square, failed ? IconName::alertCircle : IconName::check, size,
               failed ? Theme::danger : Theme::success);
    return;
  }
  // Progress of 0 gives no arc to draw, so the spinner turns instead, placed by seconds. The
  // ring's width follows the square: 2.4 for a square of 24.
  if (phase.progress > 0) ProgressRing::draw(painter, square, ProgressRing::arcFraction(phase.progress), size / 10);
  else TessikSpinner::draw(painter, square, Theme::brand, seconds);
  // The count is centred by its laid-out size: text of 10 by 12 around a centre of (16, 16) starts
  // at (11, 10).
  AlloText digits(countText(count), TypeStyle::micro, {.tabular = true});
  const QSizeF ink = digits.layout();
  digits.draw(painter, square.center() - QPointF(ink.width() / 2, ink.height() / 2), Theme::ink);
}

void ActivityButton::paintLabel(QPainter& painter, const QRectF& rect) {
  const QRectF square(rect.center() - QPointF(12, 12), QSizeF(24, 24));
  const auto& phase = activity_.phase();
  // The two pictures overlap while this moves: at 0.25 the ring has 0.75 of the opacity, and the
  // icon has 0.25 at a scale of 0.85.
  const double f = finished_.toDouble();
  if (phase.kind == Activity::Phase::Kind::idle) return;
  // Between running and finished the ring fades out as the icon fades in, growing from 0.8.
  if (f < 1) {
    painter.save();
    painter.setOpacity(painter.opacity() * (1 - f));
    const bool running = phase.kind == Activity::Phase::Kind::running;
    paintRing(painter, square, running ? phase : lastRunning_,
              running ? static_cast<int>(activity_.items().size()) : lastCount_, false, FrameClock::now());
    painter.restore();
  }
  if (f > 0) {
    painter.save();
    painter.setOpacity(painter.opacity() * f);
    const double scale = 0.8 + 0.2 * f;
    // Scaling works from the origin, so the square's centre is moved there and back; otherwise the
    // icon would drift as it grows.
    painter.translate(square.center());
    painter.scale(scale, scale);
    painter.translate(-square.center());
    // A finished phase is passed whatever the real one is, so the icon can still fade out after a
    // new round has begun.
    paintRing(painter, square, Activity::Phase::finished(), 0, activity_.hasFailures(), FrameClock::now());
    painter.restore();
  }
}
