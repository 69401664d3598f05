/*
 * Shows a project's cues as a scrolling list that is painted row by row, without a widget per row.
 * Project changes arrive through a coalesced refresh into updateContent, which rebuilds the rows,
 * the id index and the running row tops that painting, hit-testing and scrolling all read.
 * Playback changes take a separate path through syncActive, which repaints the affected rows and
 * may scroll to the new line. One shared editor is laid over the row being edited, and its height
 * replaces that row's chip height. Menus, edits and popovers hold cue ids or copies rather than
 * row indices, since an edit can change the rows beneath them.
 */
#include "Features/Captions/Views/CueListView/CueListView.h"

#include "Components/CoalescedRefresh.h"
#include "Components/FrameClock.h"
#include "Components/KitPalette.h"
#include "Components/Popover.h"
#include "Components/ScrollBars.h"
#include "Core/Theme.h"
#include "Features/Captions/Engine/CaptionEdits.h"
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Views/CaptionTrack/PlayerClock.h"
#include "Features/Captions/Views/CueListView/CueEditorBox.h"
#include "Features/Captions/Views/CueListView/CueListAccessible.h"
#include "Features/Captions/Views/CueListView/CueStyle.h"
#include "Features/Captions/Views/CueListView/CueTimingPopover.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

QEasingCurve followCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment({0.2, 0.9}, {0.3, 1.0}, {1, 1});
  return curve;
}

// Line breaks and control characters become spaces; the ends are trimmed.
QString cleaned(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c == QChar::LineFeed || c == QChar::CarriageReturn || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator || c.category() == QChar::Other_Control)
      c = QLatin1Char(' ');
  return out.trimmed();
}

bool isUndoKey(QKeyEvent* key) {
  return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

}

CueListView::CueListView(PlayerClock* playback, QWidget* parent)
    : QAbstractScrollArea(parent),
      playback_(playback),
      editor_(new CueEditorBox(viewport())),
      timeAnchor_(new QWidget(viewport())),
      refresh_(new CoalescedRefresh(this, [this] { refresh(); })),
      activeRefresh_(new CoalescedRefresh(this, [this] { syncActive(true); })) {
  // Comes first so that the factory is in place before an accessibility interface is asked for
  // this list.
  CueListAccessible::install();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBars::apply(this);
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("Transcript"));
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_NoSystemBackground);
  editor_->hide();
  editor_->text()->installEventFilter(this);
  // The anchor only gives the timing popover a widget to attach to, so clicks pass through it to
  // the list.
  timeAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
  timeAnchor_->resize(44, int(CueStyle::timeHeight()));
  timeAnchor_->hide();
  // Typing moves the rows below only when the measured height changes, for instance when the text
  // wraps on to another line.
  connect(editor_->text(), &QPlainTextEdit::textChanged, this, [this] {
    const auto r = editingIndex();
    if (!r) return;
    const double h = measureEditor();
    if (h == editorHeight_) return;
    editorHeight_ = h;
    recomputeTops();
    placeEditor();
    viewport()->update();
  });
  scroll_.setDuration(240);
  scroll_.setEasingCurve(followCurve());
  connect(&scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { verticalScrollBar()->setValue(int(std::lround(v.toDouble()))); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CueListView::scrolled);
  connect(playback_, &PlayerClock::activeChanged, activeRefresh_, &CoalescedRefresh::schedule);
}

CueListView::~CueListView() {
  // A list going away with a line open writes it, as leaving the window does.
  if (editingID_) finishEditing(true);
  // The popover is made without a parent in showTiming, so the list deletes one that is still
  // open.
  if (popover_) delete popover_;
}

QPlainTextEdit* CueListView::editorText() const { return editor_->text(); }

Popover* CueListView::timingPopover() const { return popover_.data(); }

CaptionProject* CueListView::project() const { return project_.data(); }

void CueListView::setProject(CaptionProject* project) {
  if (project == project_) return;
  // Must run before project_ changes, so that the typed line is written to the project it came
  // from.
  if (editingID_) finishEditing(true);
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  project_ = project;
  if (project) {
    connections_ << connect(project, &CaptionProject::revisionChanged, refresh_, &CoalescedRefresh::schedule)
                 // Any edit made elsewhere first writes the line being typed, so its text is never lost.
                 << connect(project, &CaptionProject::aboutToEdit, this, [this] {
                      if (editingID_ && !committing_) finishEditing(true);
                    });
  }
  refresh();
}

// With a project, query_ is left alone here: updateContent compares the new query with the old one
// to know whether to repaint. Without one there are no rows to show, so the values are only
// stored.
void CueListView::setQuery(const QString& query, bool caseSensitive) {
  if (query == query_ && caseSensitive == caseSensitive_) return;
  if (!project_) {
    query_ = query;
    caseSensitive_ = caseSensitive;
    return;
  }
  const CaptionDerived& d = project_->derived();
  updateContent(project_, d.cues, d.map, query, caseSensitive);
}

void CueListView::refresh() {
  if (!project_) {
    updateContent(nullptr, {}, TimeMap(), query_, caseSensitive_);
    return;
  }
  const CaptionDerived& d = project_->derived();
  updateContent(project_, d.cues, d.map, query_, caseSensitive_);
}

// Brings the list in line with the given cues and query, doing as little as the difference allows.
// Each cue must have at least one word, because its span runs from the first word's start to the
// last word's end. canMerge is true for all but the last row: three cues give true, true, false.
void CueListView::updateContent(CaptionProject* project, const QList<CaptionCue>& cues, const TimeMap& map,
                                const QString& query, bool caseSensitive) {
  // setProject ends in refresh, which calls this method again with project_ already equal, so the
  // nesting stops there.
  if (project != project_) setProject(project);
  QList<Row> rows;
  rows.reserve(cues.size());
  for (qsizetype i = 0; i < cues.size(); ++i)
    rows.append(Row{cues[i], map.output(cues[i].words.first().start, TimeMap::Lean::forward),
                    map.output(cues[i].words.last().end, TimeMap::Lean::backward), i + 1 < cues.size()});
  const bool searchChanged = query != query_ || caseSensitive != caseSensitive_;
  query_ = query;
  caseSensitive_ = caseSensitive;
  if (rows == rows_) {
    if (searchChanged) refreshVisible();
    return;
  }
  // Tells a change within lines (text or times) from one that adds, removes or reorders them; only
  // the latter counts as a reload and gives the editor its focus back.
  bool sameIds = rows.size() == rows_.size();
  for (qsizetype i = 0; sameIds && i < rows.size(); ++i) sameIds = rows[i].cue.id() == rows_[i].cue.id();
  rows_ = std::move(rows);
  indices_.clear();
  indices_.reserve(rows_.size());
  for (qsizetype i = 0; i < rows_.size(); ++i) indices_.insert(rows_[i].cue.id(), int(i));

  if (editingID_ && !indices_.contains(*editingID_)) {
    // The edited cue is gone (an undo, say): its typed text goes with it.
    editingID_.reset();
    // Hiding the editor can take its focus; the flag keeps that focus loss from being taken for
    // the user leaving the line.
    reloading_ = true;
    editor_->hide();
    reloading_ = false;
  }
  // Layouts of departed cues are dropped only once they pile up: with 100 rows, nothing is pruned
  // until there are more than 264 entries.
  if (layouts_.size() > 2 * rows_.size() + 64) {
    QHash<QUuid, CueRowLayout> kept;
    for (auto it = layouts_.cbegin(); it != layouts_.cend(); ++it)
      if (indices_.contains(it.key())) kept.insert(it.key(), it.value());
    layouts_ = std::move(kept);
  }
  // Taken over without following, so a reload does not scroll to the active line by itself.
  activeCue_ = playback_->activeCueID();
  activeWord_ = playback_->activeWordID();
  if (!sameIds) {
    // A shorter list can clamp the scroll bar inside recomputeTops; while this is set, scrolled()
    // does not record that as the user's scrolling.
    reloading_ = true;
    ++reloads_;
  }
  recomputeTops();
  placeEditor();
  refreshVisible();
  if (!sameIds) {
    reloading_ = false;
    restoreEditorFocus();
  }
}

// Returns the cached chip layout if both its width and its word key still match, else makes and
// stores a new one. The reference points into the hash, so use or copy it before asking for
// another row, as an insertion can move the entries.
const CueRowLayout& CueListView::layout(int row) {
  const CaptionCue& cue = rows_[row].cue;
  const double t = textAreaWidth();
  auto found = layouts_.find(cue.id());
  if (found != layouts_.end() && found->width == t && found->key == CueRowLayout::keyOf(cue.words)) return *found;
  return *layouts_.insert(cue.id(), CueRowLayout::make(cue, t));
}

// The content is the editor's height for the row being edited, else the chips', but at least the
// time label's. 16 is added around it, so chips 40 high give a row of 56. A row out of range gives
// 1.
double CueListView::rowHeight(int row) {
  if (row < 0 || row >= rows_.size()) return 1;
  const double h = editingIndex() == row ? editorHeight_ : layout(row).height;
  return std::max(h, CueStyle::timeHeight()) + 7 + 7 + 2;
}

// tops_ holds running sums with one entry more than there are rows: heights 56 and 40 give 0, 56,
// 96. The last entry is the total height. Call this after anything that alters a row's height,
// since rowRect and rowAt read these values.
void CueListView::recomputeTops() {
  tops_.assign(std::size_t(rows_.size()) + 1, 0);
  for (int r = 0; r < rows_.size(); ++r) tops_[std::size_t(r) + 1] = tops_[std::size_t(r)] + rowHeight(r);
  const double content = tops_.back() + bottomInset;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, int(std::ceil(content - viewport()->height()))));
  bar->setPageStep(viewport()->height());
  bar->setSingleStep(int(CueStyle::chipHeight()));
  viewport()->update();
}

// In viewport coordinates. Rounding outwards to whole pixels can make neighbouring rows overlap by
// a pixel when their tops are fractional.
QRect CueListView::rowRect(int row) const {
  if (row < 0 || row >= rows_.size()) return {};
  const double y = tops_[std::size_t(row)] - verticalScrollBar()->value();
  return QRectF(0, y, viewport()->width(), tops_[std::size_t(row) + 1] - tops_[std::size_t(row)]).toAlignedRect();
}

// Finds the first top beyond y and steps back one. With tops 0, 56, 96, y = 56 gives row 1, while
// y = 96 and a negative y give nothing.
std::optional<int> CueListView::rowAt(double viewportY) const {
  const double y = viewportY + verticalScrollBar()->value();
  const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  const int r = int(it - tops_.begin()) - 1;
  if (r < 0 || r >= rows_.size()) return std::nullopt;
  return r;
}

std::optional<int> CueListView::rowOf(const QUuid& id) const {
  const auto it = indices_.constFind(id);
  if (it == indices_.constEnd()) return std::nullopt;
  return *it;
}

std::optional<int> CueListView::editingIndex() const { return editingID_ ? rowOf(*editingID_) : std::nullopt; }

// Gathers by value everything that drawing and hit-testing a row need. The player names the active
// word by id, so it is turned into an index here. A row whose menu is open counts as hovered even
// when the pointer is elsewhere.
CueCellView::Snapshot CueListView::snapshot(int r) {
  CueCellView::Snapshot s;
  s.row = rows_[r];
  s.layout = layout(r);
  s.active = s.row.cue.id() == activeCue_;
  if (s.active && activeWord_)
    for (int i = 0; i < s.row.cue.words.size(); ++i)
      if (s.row.cue.words[i].id == *activeWord_) {
        s.activeWord = i;
        break;
      }
  s.hovered = (hover_ && hover_->first == r) || menuRow_ == r;
  if (hover_ && hover_->first == r) s.hoverPart = hover_->second;
  s.editing = s.row.cue.id() == editingID_;
  s.editorHeight = editorHeight_;
  s.query = query_;
  s.caseSensitive = caseSensitive_;
  return s;
}

void CueListView::refreshRow(int row) {
  if (row < 0 || row >= rows_.size()) return;
  const QRect r = rowRect(row);
  if (r.intersects(viewport()->rect())) viewport()->update(r);
}

void CueListView::refreshVisible() { viewport()->update(); }

void CueListView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect clip = event->rect();
  // The tops are sorted, so painting starts at the row under the clip's top edge and stops at the
  // first one below its bottom.
  const auto first = rowAt(clip.top());
  if (!first) return;
  const double w = viewport()->width();
  for (int r = *first; r < rows_.size(); ++r) {
    const QRect rect = rowRect(r);
    if (rect.top() > clip.bottom()) break;
    // Rows only touched by a neighbour's rounded edge are left as they are.
    if (!event->region().intersects(rect.adjusted(0, 1, 0, -1))) continue;
    const CueCellView::Snapshot s = snapshot(r);
    p.save();
    p.translate(0, rect.top());
    // The painter's origin is now the row's top left, so the clip is moved into row coordinates as
    // well.
    CueCellView::draw(p, s, w, rect.height(), QRectF(clip).translated(0, -rect.top()));
    p.restore();
    ++rowsDrawn_;
  }
}

void CueListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  reflow();
}

// Chip wrapping depends on the width alone, so a change of height keeps the layouts and only
// updates the scroll range. A new width drops them all and measures the open editor again before
// the tops are summed.
void CueListView::reflow() {
  const double w = viewport()->width();
  if (w == width_) {
    recomputeTops();
    return;
  }
  width_ = w;
  layouts_.clear();
  if (editingID_) editorHeight_ = measureEditor();
  recomputeTops();
  placeEditor();
}

// Nothing is shifted on screen: the editor is moved to its row and the viewport is repainted at
// the new offset.
void CueListView::scrollContentsBy(int, int) {
  placeEditor();
  viewport()->update();
}

void CueListView::scrolled() {
  const int y = verticalScrollBar()->value();
  if (y != lastOrigin_) {
    lastOrigin_ = y;
    // A move counts as the user's only outside the list's own scroll animation and outside a
    // reload; follow() holds off for a while after it.
    if (FrameClock::steadyNow() > ownScrollUntil_ && !reloading_) userScrolledAt_ = FrameClock::steadyNow();
  }
  // Scrolling puts another row under a pointer that has not moved.
  refreshHover();
}

// Repaints the line that was active and the one that is now. Following happens only when the line
// changes, so moving from word to word within a line does not scroll.
void CueListView::syncActive(bool shouldFollow) {
  const std::optional<QUuid> cue = playback_->activeCueID(), word = playback_->activeWordID();
  if (cue == activeCue_ && word == activeWord_) return;
  const std::optional<int> oldRow = activeCue_ ? rowOf(*activeCue_) : std::nullopt;
  const bool sameCue = cue == activeCue_;
  activeCue_ = cue;
  activeWord_ = word;
  const std::optional<int> newRow = cue ? rowOf(*cue) : std::nullopt;
  if (oldRow && oldRow != newRow) refreshRow(*oldRow);
  if (newRow) refreshRow(*newRow);
  if (shouldFollow && newRow && !sameCue) follow(*newRow);
}

// Scrolls smoothly to centre the row, but not while a line is edited, while playback is stopped,
// or within followPause of the user's last scroll.
void CueListView::follow(int row) {
  if (editingID_ || !playback_->isPlaying()) return;
  const double now = FrameClock::steadyNow();
  if (!(now - userScrolledAt_ > followPause)) return;
  const double view = viewport()->height();
  const double maxY = tops_.back() + bottomInset - view;
  // The row's middle less half the view: a row from 500 to 556 in a view of 400 gives 528 - 200 =
  // 328, which is then kept within the scrollable range.
  const double target = (tops_[std::size_t(row)] + tops_[std::size_t(row) + 1]) / 2 - view * 0.5;
  const double y = std::min(std::max(maxY, 0.0), std::max(target, 0.0));
  const double current = verticalScrollBar()->value();
  if (std::abs(y - current) <= 0.5) return;
  // Outlasts the 240 ms animation, so that its steps are not taken for the user's scrolling.
  ownScrollUntil_ = now + 0.4;
  scroll_.stop();
  scroll_.setStartValue(current);
  scroll_.setEndValue(y);
  scroll_.start();
}

// Asks for the cursor's position, because scrolling and closing a menu need not bring a mouse
// move.
void CueListView::refreshHover() {
  if (!window() || !isVisible()) return;
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  if (!viewport()->rect().contains(p)) {
    setHover(std::nullopt);
    return;
  }
  hoverAt(p);
}

void CueListView::hoverAt(QPointF p) {
  const auto r = rowAt(p.y());
  if (!r) {
    setHover(std::nullopt);
    return;
  }
  const QRect rect = rowRect(*r);
  const QPointF inRow = p - QPointF(0, rect.top());
  if (!CueCellView::hoverArea(rect.width(), rect.height()).contains(inRow)) {
    setHover(std::nullopt);
    return;
  }
  setHover(std::pair{*r, CueCellView::part(snapshot(*r), inRow, rect.width(), true)});
}

// Moving between parts of one row repaints it once; moving to another row repaints both.
void CueListView::setHover(const std::optional<std::pair<int, std::optional<Part>>>& hover) {
  if (hover == hover_) return;
  const auto old = hover_;
  hover_ = hover;
  if (old && (!hover || hover->first != old->first)) refreshRow(old->first);
  if (hover) refreshRow(hover->first);
}

void CueListView::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position()); }

void CueListView::leaveEvent(QEvent*) { setHover(std::nullopt); }

bool CueListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) setHover(std::nullopt);
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const auto r = rowAt(help->pos().y());
    QString tip;
    if (r) {
      const QRect rect = rowRect(*r);
      const QPointF inRow = QPointF(help->pos()) - QPointF(0, rect.top());
      const CueCellView::Snapshot s = snapshot(*r);
      if (CueCellView::timeSlot().contains(inRow)) tip = QStringLiteral("Change timing");
      else if (s.hovered && !s.editing && CueCellView::menuButton(rect.width()).contains(inRow))
        tip = QStringLiteral("Line actions");
    }
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, viewport());
    // Handled in either case, so the base class does not show a tooltip of its own.
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void CueListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press(event, 1);
}

void CueListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) press(event, 2);
}

// The part is found and the row copied before the open editor is finished, because that commit can
// change the rows and their heights. What follows uses the copy or its id. A double click arrives
// as a press first, so on a word it seeks and then opens the editor.
void CueListView::press(QMouseEvent* event, int clicks) {
  const auto r = rowAt(event->position().y());
  if (!r) return;
  const QRect rect = rowRect(*r);
  const QPointF inRow = event->position() - QPointF(0, rect.top());
  const bool showingMenu = hover_ && hover_->first == *r;
  const std::optional<Part> part = CueCellView::part(snapshot(*r), inRow, rect.width(), showingMenu);
  const Row row = rows_[*r];
  const QUuid id = row.cue.id();
  if (editingID_) finishEditing(true);
  if (!part) return;
  switch (part->kind) {
    case Part::Kind::time: showTiming(id); break;
    case Part::Kind::menu: showMenu(id); break;
    case Part::Kind::text:
      if (clicks == 2) beginEditing(id);
      break;
    case Part::Kind::word:
      if (clicks == 1 && part->word < row.cue.words.size()) seekTo(row.cue.words[part->word]);
      else if (clicks == 2) beginEditing(id);
      break;
  }
}

void CueListView::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint p = viewport()->mapFromGlobal(event->globalPos());
  const auto r = rowAt(p.y());
  // The line being edited gets no list menu.
  if (!r || rows_[*r].cue.id() == editingID_) return;
  const QRect rect = rowRect(*r);
  // The menu button is left out of the hit test; whatever is not a word leads to the line's menu.
  const auto part = CueCellView::part(snapshot(*r), QPointF(p) - QPointF(0, rect.top()), rect.width(), false);
  QMenu* menu = part && part->kind == Part::Kind::word ? wordMenu(rows_[*r].cue, part->word)
                                                        : lineMenu(rows_[*r].cue.id());
  if (!menu) return;
  menu->exec(event->globalPos());
  menu->deleteLater();
}

void CueListView::perform(const Action& action, int row) {
  if (row < 0 || row >= rows_.size()) return;
  // A copy, since the action may replace rows_ while the cue is still in use.
  const CaptionCue cue = rows_[row].cue;
  switch (action.kind) {
    case Action::Kind::seek:
      if (action.word >= 0 && action.word < cue.words.size()) seekTo(cue.words[action.word]);
      break;
    case Action::Kind::timing: showTiming(cue.id()); break;
    case Action::Kind::menu: showMenu(cue.id()); break;
    case Action::Kind::edit: beginEditing(cue.id()); break;
    case Action::Kind::remove:
      // Deleting a line means setting its text to an empty string, as finishEditing does when the
      // line has been cleared.
      edit(QStringLiteral("Delete Line"), [&](QList<CaptionWord>& words) { CaptionEdits::setText(QString(), cue, words); });
      break;
  }
}

void CueListView::seekTo(const CaptionWord& word) {
  CaptionProject* document = playback_->project();
  if (!document) return;
  // The word's start is mapped to output time, and the small addition puts the position just after
  // that start rather than on it.
  playback_->seek(document->derived().map.output(word.start, TimeMap::Lean::forward) + 0.001);
}

// The menus, perform and finishEditing all change words through here, as one named edit of the
// project. Without a project nothing happens.
void CueListView::edit(const QString& name, const std::function<void(QList<CaptionWord>&)>& change) {
  if (!project_) return;
  project_->edit(name, std::nullopt, [&](CaptionDraft& d) { change(d.words); });
}

QMenu* CueListView::wordMenu(const CaptionCue& cue, int word) {
  auto* menu = new QMenu(this);
  KitPalette::applyToMenu(*menu);
  QPointer<CueListView> self(this);
  // The actions capture the word and cue by value, as the rows may be rebuilt while the menu is
  // open.
  const CaptionWord w = cue.words.value(word);
  menu->addAction(QStringLiteral("Play from Here"), this, [self, w] {
    if (self) self->seekTo(w);
  });
  QAction* split = menu->addAction(QStringLiteral("Split Line Here"), this, [self, w, cue] {
    if (self) self->edit(QStringLiteral("Split Line"), [&](QList<CaptionWord>& words) { CaptionEdits::split(w.id, words, cue); });
  });
  // Before the first word there is nothing to split off.
  split->setEnabled(word > 0);
  menu->addSeparator();
  menu->addAction(QStringLiteral("Delete Word"), this, [self, w, cue] {
    if (self)
      self->edit(QStringLiteral("Delete Word"), [&](QList<CaptionWord>& words) { CaptionEdits::deleteWord(w.id, cue, words); });
  });
  return menu;
}

// Returns null if the cue has left the list; otherwise the caller has to dispose of the menu.
QMenu* CueListView::lineMenu(const QUuid& id) {
  const auto r = rowOf(id);
  if (!r) return nullptr;
  const CaptionCue cue = rows_[*r].cue;
  // canMerge is false on the last row, so r + 1 stays in range.
  const std::optional<CaptionCue> next = rows_[*r].canMerge ? std::optional(rows_[*r + 1].cue) : std::nullopt;
  auto* menu = new QMenu(this);
  KitPalette::applyToMenu(*menu);
  QPointer<CueListView> self(this);
  menu->addAction(QStringLiteral("Edit Line"), this, [self, id] {
    if (self) self->beginEditing(id);
  });
  if (next)
    menu->addAction(QStringLiteral("Merge with Next Line"), this, [self, cue, next] {
      if (self)
        self->edit(QStringLiteral("Merge Lines"), [&](QList<CaptionWord>& words) { CaptionEdits::merge(cue, *next, words); });
    });
  menu->addAction(QStringLiteral("Change Timing…"), this, [self, id] {
    // After the menu has closed.
    QTimer::singleShot(0, self, [self, id] {
      if (self) self->showTiming(id);
    });
  });
  if (cue.place())
    menu->addAction(QStringLiteral("Reset Position"), this, [self, cue] {
      if (self && self->project_) self->project_->resetPlace(cue);
    });
  menu->addSeparator();
  menu->addAction(QStringLiteral("Delete Line"), this, [self, cue] {
    if (self) self->edit(QStringLiteral("Delete Line"), [&](QList<CaptionWord>& words) { CaptionEdits::setText(QString(), cue, words); });
  });
  return menu;
}

void CueListView::showMenu(const QUuid& id) {
  const auto r = rowOf(id);
  if (!r) return;
  QMenu* menu = lineMenu(id);
  if (!menu) return;
  // Keeps the row drawn as hovered while exec runs, when the pointer is over the menu instead.
  menuRow_ = *r;
  refreshRow(*r);
  const QRect rect = rowRect(*r);
  const QRectF button = CueCellView::menuButton(rect.width());
  const QPoint at = viewport()->mapToGlobal(QPoint(int(button.left()), rect.top() + int(button.bottom()) + 4));
  menu->exec(at);
  menu->deleteLater();
  menuRow_.reset();
  refreshHover();
  // The chosen action may have moved or removed the row, so it is looked up again by id.
  if (const auto again = rowOf(id)) refreshRow(*again);
}

void CueListView::showTiming(const QUuid& id) {
  if (!project_) return;
  const auto r = rowOf(id);
  if (!r) return;
  if (popover_) {
    popover_->dismiss();
    popover_->deleteLater();
  }
  const QRect rect = rowRect(*r);
  // A row that is not fully in view is scrolled to the middle: a top of 1000 and a height of 56 in
  // a view of 400 give 1000 - 172 = 828. The rectangle is read again afterwards because the row
  // has moved.
  if (rect.top() < 0 || rect.bottom() > viewport()->height())
    verticalScrollBar()->setValue(int(tops_[std::size_t(*r)]) - std::max(0, (viewport()->height() - rect.height()) / 2));
  const QRect shown = rowRect(*r);
  timeAnchor_->setGeometry(QRectF(CueCellView::timeSlot()).translated(0, shown.top()).toAlignedRect());
  timeAnchor_->show();
  popover_ = new Popover(new CueTimingPopover(project_, id));
  connect(popover_, &Popover::closed, popover_, &QObject::deleteLater);
  popover_->open(timeAnchor_, Popover::Edge::leading, Popover::Align::center);
}

// Measures the typed text wrapped at the editor's inner width, 12 less than the text area, and
// keeps it between one and six lines before adding 6 for the vertical insets. With lines of 20, a
// text 45 high gives 51 and one 200 high gives 126. An empty text is measured as a space, so it
// keeps one line.
double CueListView::measureEditor() const {
  QString s = editor_->text()->toPlainText();
  if (s.isEmpty()) s = QStringLiteral(" ");
  const double area = textAreaWidth();
  const QRectF bounds = QFontMetricsF(CueStyle::wordFont())
                            .boundingRect(QRectF(0, 0, std::max(area - 12, 1.0), 1e6), Qt::TextWordWrap, s);
  const double line = CueStyle::lineHeight();
  return std::min(std::max(std::ceil(bounds.height()), line), 6 * line) + 6;
}

// Lays the editor over its row, or hides it when no listed row is being edited. It relies on tops_
// and editorHeight_ being up to date.
void CueListView::placeEditor() {
  const auto r = editingIndex();
  if (!r) {
    if (editor_->isVisible()) {
      reloading_ = true;
      editor_->hide();
      reloading_ = false;
    }
    return;
  }
  const QRect rect = rowRect(*r);
  editor_->setGeometry(
      QRectF(CueCellView::textX, rect.top() + CueCellView::top, textAreaWidth(), editorHeight_).toAlignedRect());
  if (!editor_->isVisible()) editor_->show();
}

void CueListView::restoreEditorFocus() {
  if (!editingID_ || !editor_->isVisible() || !window()) return;
  if (!editor_->text()->hasFocus()) editor_->text()->setFocus(Qt::OtherFocusReason);
}

void CueListView::beginEditing(const QUuid& id) {
  // Comes before the row lookup, since writing the previous line can shift or remove rows.
  if (editingID_) finishEditing(true);
  const auto r = rowOf(id);
  if (!r) return;
  editingID_ = id;
  // Keeps setPlainText from setting off the textChanged handler; the height and tops are worked
  // out below instead, once.
  const QSignalBlocker quiet(editor_->text());
  // Setting the text also empties the editor's own undo history.
  editor_->text()->setPlainText(rows_[*r].cue.text());
  editorHeight_ = measureEditor();
  recomputeTops();
  const QRect rect = rowRect(*r);
  // Scrolls just far enough to show the row, now at its editing height: to its top if it starts
  // above the view, else to its bottom.
  if (rect.top() < 0) verticalScrollBar()->setValue(int(tops_[std::size_t(*r)]));
  else if (rect.bottom() > viewport()->height())
    verticalScrollBar()->setValue(int(tops_[std::size_t(*r) + 1] - viewport()->height()));
  placeEditor();
  editor_->raise();
  editor_->text()->setFocus(Qt::OtherFocusReason);
  editor_->text()->moveCursor(QTextCursor::End);
}

// Closes the editor and, if asked to commit, writes the cleaned text when it differs from the
// cue's. The text is read and editingID_ cleared first, so a nested call returns at once and the
// row goes back to its chip height.
void CueListView::finishEditing(bool commit) {
  if (!editingID_) return;
  const QUuid id = *editingID_;
  const QString text = editor_->text()->toPlainText();
  editingID_.reset();
  reloading_ = true;
  if (editor_->text()->hasFocus()) editor_->text()->clearFocus();
  editor_->hide();
  reloading_ = false;
  const auto r = rowOf(id);
  if (!r) return;
  recomputeTops();
  refreshRow(*r);
  if (!commit || !project_) return;
  const QString line = cleaned(text);
  const CaptionCue cue = rows_[*r].cue;
  if (line == cue.text()) return;
  // While this is set, the aboutToEdit handler does not try to finish a line.
  committing_ = true;
  edit(line.isEmpty() ? QStringLiteral("Delete Line") : QStringLiteral("Edit Line"),
       [&](QList<CaptionWord>& words) { CaptionEdits::setText(line, cue, words); });
  committing_ = false;
}

bool CueListView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_->text()) return QAbstractScrollArea::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Undo and redo while typing belong to the editor, not to the window's Edit menu.
      if (isUndoKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Return ends the edit instead of adding a line break; breaks that come in by pasting are
      // turned into spaces by cleaned().
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        finishEditing(true);
        return true;
      }
      // Escape, or the full stop with Control (Command on macOS), drops the typed text.
      if (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Period && key->modifiers() & Qt::ControlModifier)) {
        finishEditing(false);
        return true;
      }
      break;
    }
    case QEvent::FocusOut: {
      // The commit is queued rather than run inside the focus change, and it checks the focus
      // again then: if the editor has it back, the line stays open. Focus lost through the list's
      // own hiding is ignored by way of reloading_.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Its own context menu or a switch to another window keeps the edit open.
      if (!reloading_ && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && editingID_)
        QMetaObject::invokeMethod(this, [this] { if (editingID_ && !editor_->text()->hasFocus()) finishEditing(true); },
                                  Qt::QueuedConnection);
      break;
    }
    default: break;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}
