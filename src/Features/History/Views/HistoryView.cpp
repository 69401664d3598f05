#include "Features/History/Views/HistoryView.h"

#include "Components/CoalescedRefresh.h"
#include "Components/EmptyPanelState.h"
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
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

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
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(12);
  thumbnail_ = new LocalThumbnail(std::nullopt, placeholderIcon(historyEntryKind(entry_)), 64);
  row->addWidget(thumbnail_);

  auto* words = new QWidget;
  words->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(words);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* title = new TextView(entry_.title, TypeStyle::calloutMedium, Theme::ink, {.maxLines = 1});
  title->setWraps(true);
  title->setToolTip(entry_.title);
  column->addWidget(title);
  auto* line = new QHBoxLayout;
  line->setSpacing(6);
  line->addWidget(new Icon(toolIcon(entry_.tool), 13, entry_.tool == Tab::captions ? Theme::brand : Theme::ink));
  const QString details = entry_.details();
  details_ = new TextView(details, TypeStyle::footnote, entry_.error ? Theme::dangerText : Theme::textSecondary,
                          {.tabular = true, .maxLines = 1});
  details_->setWraps(true);
  details_->setToolTip(details);
  details_->setAccessibleName(::title(entry_.tool) + QStringLiteral(", ") + details);
  details_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line->addWidget(details_, 1);
  column->addLayout(line);
  row->addWidget(words, 1);

  auto* trailing = new QWidget;
  trailing->setFixedWidth(84);
  trailing->setFixedHeight(28);
  // Hour and minute as the locale writes them, without seconds.
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
  const QString time = QLocale().toString(entry_.date.toLocalTime().time(), format.trimmed());
  time_ = new TextView(time, TypeStyle::footnote, Theme::textTertiary, {.tabular = true, .alignment = Qt::AlignRight},
                       trailing);
  time_->setGeometry(0, 0, 84, 28);
  buttons_ = new QWidget(trailing);
  auto* buttonRow = new QHBoxLayout(buttons_);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  buttonRow->addStretch(1);
  for (const HistoryRowAction& action : actions_) {
    auto* button = new TessikIconButton(action.icon, 14, 28, action.title);
    connect(button, &QAbstractButton::clicked, this, [run = action.run] { run(); });
    buttonRow->addWidget(button);
  }
  // The buttons reach 7 past the trailing edge.
  buttons_->setGeometry(0 + 7, 0, 84, 28);
  buttons_->hide();
  row->addWidget(trailing);
  setAccessibleName(entry_.title + QStringLiteral(", ") + details);

  connect(&thumbnails_, &HistoryThumbnails::finished, this, [this](const QString& file) {
    if (file_ && file == *file_) showThumbnail();
  });
  showThumbnail();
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
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(0);
  column->addWidget(body_);
  column->addStretch(1);
  // Rows reach 12 past the 600-wide column on both sides; the title row is inset by those 12.
  setWidget(pageColumn(inner, 624, QMargins(12, 56, 12, 56)));

  slide_ = new LayoutSlide(
      body_,
      [this] {
        QList<LayoutSlide::Item> items;
        for (int i = 0; i < bodyLayout_->count(); ++i)
          if (QWidget* widget = bodyLayout_->itemAt(i)->widget())
            items.append({widget->property("slideKey").toString(), widget});
        return items;
      },
      Motion::enter());
  bodyHeight_ = new AnimatedValue(0.0, this);
  connect(bodyHeight_, &AnimatedValue::changed, this, [this] {
    const bool shrinking = bodyHeight_->value() != bodyHeight_->target();
    body_->setMinimumHeight(shrinking ? static_cast<int>(std::lround(bodyHeight_->toDouble())) : 0);
  });

  connect(&history_, &HistoryStore::entriesChanged, new CoalescedRefresh(this, [this] { rebuild(); }),
          &CoalescedRefresh::schedule);
  rebuild();
}

HistoryView::~HistoryView() = default;

QList<HistoryRow*> HistoryView::rows() const { return body_->findChildren<HistoryRow*>(); }

void HistoryView::rebuild() {
  // Entries that went fade out where they were while the rest slide into
  // place; new ones fade in.
  QList<QUuid> ids;
  for (const HistoryEntry& entry : history_.entries()) ids << entry.id;
  slide_->capture();
  const int heightBefore = body_->height();
  for (HistoryRow* row : rows())
    if (!ids.contains(row->entry().id)) Transition::leave(row, Motion::exit());
  const QList<QUuid> before = std::exchange(shownIDs_, ids);
  while (QLayoutItem* item = bodyLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  days_.clear();
  empty_ = nullptr;
  const QList<HistoryEntry>& entries = history_.entries();
  clear_->setVisible(!entries.isEmpty());
  if (entries.isEmpty()) {
    bodyLayout_->addSpacing(64);
    empty_ = new EmptyPanelState(PetScene::Name::napping, QStringLiteral("No history yet"), std::nullopt);
    bodyLayout_->addWidget(empty_);
    slide_->play();
    return;
  }
  QList<HistoryRow*> fresh;
  for (const HistoryDay& day : HistoryDay::group(entries)) {
    auto* heading = new TextView(Format::day(day.id.date()), TypeStyle::calloutMedium, Theme::textSecondary);
    heading->setAccessibleDescription(QStringLiteral("heading"));
    auto* box = new QWidget;
    box->setProperty("slideKey", day.id.date().toString(Qt::ISODate));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 28, 12, 6);
    boxLayout->addWidget(heading);
    bodyLayout_->addWidget(box);
    days_ << heading;
    for (const HistoryEntry& entry : day.entries) {
      const QUuid id = entry.id;
      auto* row = new HistoryRow(
          entry, *thumbnails_, [](const QString& file) { FileManager::reveal(file); },
          [this, id] { history_.remove(id); });
      row->setProperty("slideKey", id.toString());
      bodyLayout_->addWidget(row);
      if (!before.isEmpty() && !before.contains(id)) fresh << row;
    }
  }
  // The extra height of a shrinking list goes below the rows.
  bodyLayout_->addStretch(1);
  if (body_->isVisible()) {
    for (int i = 0; i < bodyLayout_->count(); ++i)
      if (QWidget* widget = bodyLayout_->itemAt(i)->widget()) widget->show();
    bodyLayout_->activate();
    for (HistoryRow* row : fresh) Transition::appear(row, Motion::enter());
    // The list keeps its height and gives it up in step with the rows moving up.
    const int height = body_->sizeHint().height();
    const bool carriesOn = bodyHeight_->animating() && bodyHeight_->target() == double(height);
    if (!carriesOn && !before.isEmpty() && height < heightBefore) {
      bodyHeight_->jumpTo(double(heightBefore));
      body_->setMinimumHeight(heightBefore);
      bodyHeight_->setTarget(double(height), Motion::enter());
    }
  }
  slide_->play();
  QMetaObject::invokeMethod(this, &HistoryView::updateInView, Qt::QueuedConnection);
}

void HistoryView::updateInView() {
  const QRect view(QPoint(0, 0), viewport()->size());
  for (HistoryRow* row : rows()) {
    const QRect at(row->mapTo(viewport(), QPoint(0, 0)), row->size());
    row->setInView(isVisible() && view.intersects(at));
  }
}

void HistoryView::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  updateInView();
}

void HistoryView::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  updateInView();
}

void HistoryView::hideEvent(QHideEvent* event) {
  QScrollArea::hideEvent(event);
  for (HistoryRow* row : rows()) row->setInView(false);
}

void HistoryView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  updateInView();
}
