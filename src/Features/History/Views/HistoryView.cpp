#include "Features/History/Views/HistoryView.h"

#include "Components/CoalescedRefresh.h"
#include "Components/EmptyPanelState.h"
#include "Components/FailureNotice.h"
#include "Components/PageColumn.h"
#include "Components/Icon.h"
#include "Components/InstantHover.h"
#include "Components/LayoutSlide.h"
#include "Components/LocalThumbnail.h"
#include "Components/TessikButton.h"
#include "Components/TessikIconButton.h"
#include "Components/TextView.h"
#include "Components/Transition.h"
#include "Core/DisplayFormat.h"
#include "Core/Theme.h"
#include "Features/Files/Views/FileManager.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryThumbnails.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

std::vector<HistoryRowAction> historyRowActions(const std::optional<QString>& existingFile,
                                                std::function<void(const QString&)> onReveal,
                                                std::function<void()> onRemove) {
  std::vector<HistoryRowAction> actions;
  if (existingFile)
    actions.push_back({IconName::folder, QStringLiteral("Show in File Manager"),
                       [file = *existingFile, onReveal] { onReveal(file); }});
  actions.push_back({IconName::close, QStringLiteral("Remove"), std::move(onRemove)});
  return actions;
}

// The title names the source, not what was made from it: a subtitle file made
// from a video is no video, so the title counts only for an entry without a file.
std::optional<MediaKind> historyEntryKind(const HistoryEntry& entry) {
  if (entry.fileURL) return mediaKindFromExtension(QFileInfo(*entry.fileURL).suffix());
  return mediaKindFromExtension(QFileInfo(entry.title).suffix());
}

IconName placeholderIcon(std::optional<MediaKind> kind) {
  if (!kind) return IconName::file;
  switch (*kind) {
    case MediaKind::video: return IconName::video;
    case MediaKind::audio: return IconName::headphones;
    case MediaKind::image: return IconName::photo;
  }
  return IconName::file;
}

namespace {

IconName toolIcon(Tab tool) {
  return tool == Tab::captions ? IconName::captions : tool == Tab::history ? IconName::clock : IconName::settings;
}

}

HistoryRow::HistoryRow(const HistoryEntry& entry, HistoryThumbnails& thumbnails,
                       std::function<void(const QString&)> onReveal, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), entry_(entry), thumbnails_(thumbnails), file_(entry.existingFile()) {
  InstantHover::set(this, true);
  actions_ = historyRowActions(file_, std::move(onReveal), std::move(onRemove));
  // Every part has a fixed height, so the row places them itself (placeParts)
  // rather than through layouts, which would lay each text out several times.
  thumbnail_ = new LocalThumbnail(std::nullopt, placeholderIcon(historyEntryKind(entry_)), 64, this);
  title_ = new TextView(entry_.title, TypeStyle::calloutMedium, Theme::ink,
                        {.maxLines = 1, .elision = Qt::ElideMiddle}, this);
  title_->setWraps(true);
  title_->setToolTip(entry_.title);
  icon_ = new Icon(toolIcon(entry_.tool), 13, entry_.tool == Tab::captions ? Theme::brand : Theme::ink, this);
  const QString details = entry_.details();
  details_ = new TextView(details, TypeStyle::footnote, entry_.error ? Theme::dangerText : Theme::textSecondary,
                          {.tabular = true, .maxLines = 1}, this);
  details_->setWraps(true);
  details_->setToolTip(details);
  details_->setAccessibleName(::title(entry_.tool) + QStringLiteral(", ") + details);

  trailing_ = new QWidget(this);
  // Hour and minute as the locale writes them, without seconds.
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
  const QString time = QLocale().toString(entry_.date.toLocalTime().time(), format.trimmed());
  time_ = new TextView(time, TypeStyle::footnote, Theme::textTertiary, {.tabular = true, .alignment = Qt::AlignRight},
                       trailing_);
  time_->setGeometry(0, 0, trailingWidth, trailingHeight);
  // The buttons reach 7 past the trailing area into the row's inset, so they
  // belong to the row rather than to the area.
  buttons_ = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons_);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  for (const HistoryRowAction& action : actions_) {
    auto* button = new TessikIconButton(action.icon, 14, trailingHeight, action.title);
    connect(button, &QAbstractButton::clicked, this, [run = action.run] { run(); });
    buttonRow->addWidget(button);
  }
  buttons_->hide();
  setAccessibleName(entry_.title + QStringLiteral(", ") + details);

  connect(&thumbnails_, &HistoryThumbnails::finished, this, [this](const QString& file) {
    if (file_ && file == *file_) showThumbnail();
  });
  showThumbnail();
}

HistoryRow::~HistoryRow() {
  if (inView_) thumbnails_.cancel(*file_);
}

QSize HistoryRow::sizeHint() const {
  const int words = title_->sizeHint().height() + lineGap + std::max(icon_->sizeHint().height(), details_->sizeHint().height());
  const int content = std::max({thumbnail_->sizeHint().height(), words, trailingHeight});
  return {inset + thumbnail_->sizeHint().width() + gap + gap + trailingWidth + inset, content + 2 * insetV};
}

void HistoryRow::resizeEvent(QResizeEvent*) { placeParts(); }

// The thumbnail, the two lines in the width that remains and the trailing
// area, each centred vertically.
void HistoryRow::placeParts() {
  const auto top = [this](int height) { return (this->height() - height) / 2; };
  const QSize thumb = thumbnail_->sizeHint();
  thumbnail_->setGeometry(inset, top(thumb.height()), thumb.width(), thumb.height());
  const int trailingX = width() - inset - trailingWidth;
  trailing_->setGeometry(trailingX, top(trailingHeight), trailingWidth, trailingHeight);
  const int wordsX = inset + thumb.width() + gap;
  const int wordsWidth = std::max(0, trailingX - gap - wordsX);
  const int titleHeight = title_->sizeHint().height();
  const QSize icon = icon_->sizeHint();
  const int lineHeight = std::max(icon.height(), details_->sizeHint().height());
  const int y = top(titleHeight + lineGap + lineHeight);
  title_->setGeometry(wordsX, y, wordsWidth, titleHeight);
  const int lineY = y + titleHeight + lineGap;
  icon_->setGeometry(wordsX, lineY + (lineHeight - icon.height()) / 2, icon.width(), icon.height());
  const int detailsX = wordsX + icon.width() + 6;
  details_->setGeometry(detailsX, lineY, std::max(0, wordsX + wordsWidth - detailsX), lineHeight);
  const int buttons = buttons_->sizeHint().width();
  buttons_->setGeometry(trailingX + trailingWidth + buttonsReach - buttons, top(trailingHeight), buttons, trailingHeight);
}

void HistoryRow::setInView(bool inView) {
  if (inView_ == inView || !file_) return;
  inView_ = inView;
  if (inView) {
    if (!thumbnails_.image(*file_) && historyEntryKind(entry_)) thumbnails_.request(*file_);
  } else {
    thumbnails_.cancel(*file_);
  }
}

void HistoryRow::showThumbnail() {
  if (!file_) return;
  thumbnail_->setImage(thumbnails_.image(*file_));
}

void HistoryRow::paintEvent(QPaintEvent*) {
  if (!hovering_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::continuous(QRectF(rect()), 10), Theme::rowHover);
}

void HistoryRow::enterEvent(QEnterEvent*) { setHovering(true); }
void HistoryRow::leaveEvent(QEvent*) { setHovering(false); }

void HistoryRow::setHovering(bool on) {
  hovering_ = on;
  time_->setVisible(!on);
  buttons_->setVisible(on);
  if (on) buttons_->raise();
  update();
}

void HistoryRow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  for (const HistoryRowAction& action : actions_) menu.addAction(action.title, this, [run = action.run] { run(); });
  menu.exec(event->globalPos());
}

HistoryView::HistoryView(HistoryStore& history, AppSettings&, std::function<void()> onClear,
                         HistoryThumbnails* thumbnails, QWidget* parent)
    : QScrollArea(parent), history_(history) {
  // A page that scrolls is no Tab stop: the focus moving inside scrolls it.
  setFocusPolicy(Qt::NoFocus);
  if (!thumbnails) {
    ownThumbnails_ = std::make_unique<HistoryThumbnails>();
    thumbnails = ownThumbnails_.get();
  }
  thumbnails_ = thumbnails;
  setUpPageScroller(this);

  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new TextView(QStringLiteral("History"), TypeStyle::pageTitle, Theme::ink);
  title->setAccessibleName(QStringLiteral("History"));
  title->setAccessibleDescription(QStringLiteral("heading"));
  header->addWidget(title);
  header->addStretch(1);
  clear_ = new TessikButton(QStringLiteral("Clear"), TessikButton::Variant::ghost, TessikButton::Size::sm);
  connect(clear_, &QAbstractButton::clicked, this, [onClear = std::move(onClear)] {
    if (onClear) onClear();
  });
  header->addWidget(clear_);
  header->setContentsMargins(12, 0, 0, 0);
  column->addLayout(header);
  // A history that could not be saved is said above the list until a save works.
  auto* notice = new QVBoxLayout;
  notice->setContentsMargins(12, 16, 12, 0);
  notice->addWidget(new FailureNotice(&history_, &HistoryStore::saveErrorChanged, [this] { return history_.saveError(); }));
  column->addLayout(notice);
  // The list places its day headings and rows itself, building only those near the visible area.
  body_ = new QWidget;
  body_->installEventFilter(this);
  column->addWidget(body_);
  column->addStretch(1);
  // Rows reach 12 past the 600-wide column on both sides; the title row is inset by those 12.
  setWidget(pageColumn(inner, 624, QMargins(12, 56, 12, 56)));

  slide_ = new LayoutSlide(
      body_,
      [this] {
        QList<LayoutSlide::Item> items;
        for (auto it = built_.cbegin(); it != built_.cend(); ++it) items.append({it.key(), it->widget});
        return items;
      },
      Motion::enter());
  bodyHeight_ = new AnimatedValue(0.0, this);
  connect(bodyHeight_, &AnimatedValue::changed, this, [this] { applyBodyHeight(); });

  refresh_ = new CoalescedRefresh(this, [this] { rebuild(); });
  connect(&history_, &HistoryStore::entriesChanged, this, [this] {
    ++changes_;
    refresh_->schedule();
  });
  clear_->setVisible(!history_.entries().isEmpty());
}

HistoryView::~HistoryView() {
  // Rows hand their thumbnail requests back on the way out: they go while the thumbnails still exist.
  const QList<HistoryRow*> rows = findChildren<HistoryRow*>();
  QList<QPointer<HistoryRow>> guarded(rows.begin(), rows.end());
  for (const QPointer<HistoryRow>& row : guarded) delete row.data();
}

QList<HistoryRow*> HistoryView::rows() const {
  std::vector<std::pair<std::size_t, HistoryRow*>> rows;
  for (const Built& built : built_)
    if (auto* row = qobject_cast<HistoryRow*>(built.widget)) rows.emplace_back(built.slot, row);
  std::sort(rows.begin(), rows.end());
  QList<HistoryRow*> list;
  for (const auto& [slot, row] : rows) list << row;
  return list;
}

QList<TextView*> HistoryView::dayHeadings() const {
  std::vector<std::pair<std::size_t, TextView*>> headings;
  for (const Built& built : built_)
    if (!qobject_cast<HistoryRow*>(built.widget)) headings.emplace_back(built.slot, built.widget->findChild<TextView*>());
  std::sort(headings.begin(), headings.end());
  QList<TextView*> list;
  for (const auto& [slot, heading] : headings) list << heading;
  return list;
}

const HistoryEntry* HistoryView::entryOf(const Slot& slot) const {
  return slot.row < 0 ? nullptr : &history_.entries()[days_[std::size_t(slot.day)].entries[std::size_t(slot.row)]];
}

QString HistoryView::keyOf(const Slot& slot) const {
  if (const HistoryEntry* entry = entryOf(slot)) return entry->id.toString();
  return QStringLiteral("day:") + days_[std::size_t(slot.day)].id.date().toString(Qt::ISODate);
}

// Every row is one line of title over one line of details, and every day
// heading one line: one of each, measured, gives the heights of all.
void HistoryView::measure() {
  if (rowHeight_ > 0 || history_.entries().isEmpty()) return;
  HistoryRow row(history_.entries().first(), *thumbnails_, {}, {});
  rowHeight_ = row.sizeHint().height();
  const std::unique_ptr<QWidget> box(build(Slot{0, 0, 0, -1}));
  dayHeight_ = box->sizeHint().height();
}

void HistoryView::rebuild() {
  if (!isVisible()) {
    stale_ = true;
    clear_->setVisible(!history_.entries().isEmpty());
    return;
  }
  // A page coming into view shows the history as it is, without fades.
  const bool shownBefore = !std::exchange(stale_, false) && !ids_.empty();
  // Entries that went fade out where they were while the rest slide into
  // place; new ones fade in.
  slide_->capture();
  const int heightBefore = body_->height();
  const QList<HistoryEntry>& entries = history_.entries();
  // Read by id from both ends, the lists before and now differ only between
  // head and tail: a record or a removal touches one entry there.
  const qsizetype before = qsizetype(ids_.size()), after = entries.size();
  qsizetype head = 0;
  while (head < before && head < after && ids_[std::size_t(head)] == entries[head].id) ++head;
  qsizetype tail = 0;
  while (tail < before - head && tail < after - head && ids_[std::size_t(before - 1 - tail)] == entries[after - 1 - tail].id)
    ++tail;
  const auto was = ids_.begin() + head, wasEnd = ids_.end() - tail;
  QSet<QUuid> went(was, wasEnd), came;
  std::vector<QUuid> now;
  now.reserve(std::size_t(after - tail - head));
  for (qsizetype i = head; i < after - tail; ++i) now.push_back(entries[i].id);
  if (shownBefore || !went.isEmpty()) came = QSet<QUuid>(now.begin(), now.end());
  fresh_.clear();
  if (shownBefore)
    for (const QUuid& id : std::as_const(came))
      if (!went.contains(id)) fresh_.insert(id);
  for (const QUuid& id : std::as_const(came)) went.remove(id);
  gone_ = std::move(went);
  regroup(std::exchange(changes_, 0), head, before - head - tail, after - head - tail);
  ids_.insert(ids_.erase(was, wasEnd), now.begin(), now.end());

  measure();
  slots_.clear();
  slots_.reserve(std::size_t(entries.size()) + days_.size());
  int y = 0;
  for (std::size_t day = 0; day < days_.size(); ++day) {
    slots_.push_back({y, dayHeight_, int(day), -1});
    y += dayHeight_;
    for (int row = 0; row < int(days_[day].entries.size()); ++row) {
      slots_.push_back({y, rowHeight_, int(day), row});
      y += rowHeight_;
    }
  }

  clear_->setVisible(!entries.isEmpty());
  if (entries.isEmpty()) {
    if (!empty_) {
      empty_ = new EmptyPanelState(PetScene::Name::napping, QStringLiteral("No history yet"), std::nullopt, body_);
      empty_->show();
    }
  } else if (empty_) {
    delete std::exchange(empty_, nullptr);
  }
  lay();
  if (!entries.isEmpty()) {
    // The list keeps its height and gives it up in step with the rows moving up.
    const bool carriesOn = bodyHeight_->animating() && bodyHeight_->target() == double(listHeight_);
    if (!carriesOn && shownBefore && heightBefore > listHeight_) {
      const QSignalBlocker once(bodyHeight_);
      bodyHeight_->jumpTo(double(heightBefore));
      bodyHeight_->setTarget(double(listHeight_), Motion::enter());
    }
  }
  // Set once, the height the list keeps resizes it only when it really
  // changes; the places follow below, after any scrolling that brings.
  rebuilding_ = true;
  applyBodyHeight();
  rebuilding_ = false;
  place();
  fresh_.clear();
  gone_.clear();
  slide_->play();
}

void HistoryView::regroup(int changes, qsizetype at, qsizetype removed, qsizetype added) {
  if (grouped_ && changes == 0) return;
  const QList<HistoryEntry>& entries = history_.entries();
  const bool one = grouped_ && changes == 1 && removed + added == 1;
  grouped_ = true;
  if (!one) {
    days_ = HistoryDay::positions(entries);
    return;
  }
  // One entry came or went: the positions after it move by one, and only its
  // own day changes.
  for (auto day = days_.begin(); day != days_.end();) {
    std::vector<qsizetype>& positions = day->entries;
    auto it = std::lower_bound(positions.begin(), positions.end(), at);
    if (removed && it != positions.end() && *it == at) it = positions.erase(it);
    for (; it != positions.end(); ++it) *it += added ? 1 : -1;
    day = positions.empty() ? days_.erase(day) : day + 1;
  }
  if (removed) return;
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const QDate date = entries[at].date.toTimeZone(zone).date();
  auto day = std::lower_bound(days_.begin(), days_.end(), date,
                              [](const HistoryDay::Positions& d, const QDate& date) { return d.date > date; });
  if (day == days_.end() || day->date != date) day = days_.insert(day, {date.startOfDay(zone), {}, date});
  day->entries.insert(std::lower_bound(day->entries.begin(), day->entries.end(), at), at);
}

// The list's height: the rows and headings, or the empty state below its gap.
void HistoryView::lay() {
  if (empty_) {
    const int width = body_->width();
    const int height = empty_->hasHeightForWidth() ? empty_->heightForWidth(width) : empty_->sizeHint().height();
    empty_->setGeometry(0, 64, width, height);
    listHeight_ = 64 + height;
  } else {
    listHeight_ = slots_.empty() ? 0 : slots_.back().y + slots_.back().height;
  }
}

void HistoryView::applyBodyHeight() {
  const bool shrinking = bodyHeight_->value() != bodyHeight_->target();
  const int held = shrinking ? static_cast<int>(std::lround(bodyHeight_->toDouble())) : 0;
  body_->setFixedHeight(std::max(listHeight_, held));
}

QWidget* HistoryView::build(const Slot& slot) {
  if (const HistoryEntry* entry = entryOf(slot)) {
    const QUuid id = entry->id;
    return new HistoryRow(
        *entry, *thumbnails_, [](const QString& file) { FileManager::reveal(file); },
        [this, id] { history_.remove(id); });
  }
  const QDate day = days_.empty() ? QDate::currentDate() : days_[std::size_t(slot.day)].id.date();
  auto* heading = new TextView(Format::day(day), TypeStyle::calloutMedium, Theme::textSecondary);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  auto* box = new QWidget;
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 28, 12, 6);
  boxLayout->addWidget(heading);
  return box;
}

// Builds the headings and rows within a screen's height of the visible area,
// drops the others and puts each in its place; a dropped row whose entry is
// gone fades out.
void HistoryView::place() {
  if (!isVisible() || rebuilding_) return;
  // The slots are of the history before a change not yet taken in.
  if (refresh_->pending()) return refresh_->flush();
  const int width = body_->width();
  const QRect seen(body_->mapFrom(viewport(), QPoint(0, 0)), viewport()->size());
  const int reach = viewport()->height();
  const int top = seen.top() - reach, bottom = seen.bottom() + reach;
  auto slot = std::lower_bound(slots_.begin(), slots_.end(), top,
                               [](const Slot& s, int y) { return s.y + s.height <= y; });
  const QDate today = QDate::currentDate();
  QHash<QString, Built> kept;
  for (; slot != slots_.end() && slot->y <= bottom; ++slot) {
    const QString key = keyOf(*slot);
    const HistoryEntry* entry = entryOf(*slot);
    Built built = built_.take(key);
    // A record replaced under the same id is built anew.
    if (built.widget && entry && !(static_cast<HistoryRow*>(built.widget)->entry() == *entry))
      delete std::exchange(built.widget, nullptr);
    const bool made = !built.widget;
    if (made) {
      built.widget = build(*slot);
      built.widget->setParent(body_);
    } else if (!entry && today != today_) {
      // The relative day names move on at midnight.
      auto* heading = built.widget->findChild<TextView*>();
      if (const QString text = Format::day(days_[std::size_t(slot->day)].id.date(), today); heading->text() != text)
        heading->setText(text);
    }
    built.slot = std::size_t(slot - slots_.begin());
    built.widget->setGeometry(0, slot->y, width, slot->height);
    if (made) {
      built.widget->show();
      if (entry && fresh_.contains(entry->id)) Transition::appear(built.widget, Motion::enter());
    }
    kept.insert(key, built);
  }
  for (const Built& built : std::as_const(built_)) {
    auto* row = qobject_cast<HistoryRow*>(built.widget);
    if (row && gone_.contains(row->entry().id)) Transition::leave(row, Motion::exit());
    delete built.widget;
  }
  built_ = std::move(kept);
  today_ = today;
  updateInView();
}

void HistoryView::updateInView() {
  const QRect view(QPoint(0, 0), viewport()->size());
  for (const Built& built : std::as_const(built_))
    if (auto* row = qobject_cast<HistoryRow*>(built.widget)) {
      const QRect at(row->mapTo(viewport(), QPoint(0, 0)), row->size());
      row->setInView(isVisible() && view.intersects(at));
    }
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == body_ && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() != resize->oldSize().width()) {
      lay();
      applyBodyHeight();
    }
    place();
  }
  return QScrollArea::eventFilter(watched, event);
}

void HistoryView::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  place();
}

void HistoryView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  if (!stale_) return place();
  // What was built before the history changed out of sight goes without fading.
  for (const Built& built : std::as_const(built_)) delete built.widget;
  built_.clear();
  rebuild();
}

void HistoryView::hideEvent(QHideEvent* event) {
  QScrollArea::hideEvent(event);
  for (const Built& built : std::as_const(built_))
    if (auto* row = qobject_cast<HistoryRow*>(built.widget)) row->setInView(false);
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  place();
}
