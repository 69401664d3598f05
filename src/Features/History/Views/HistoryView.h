#pragma once

#include "Components/IconName.h"
#include "Features/Files/MediaKind.h"
#include "Features/History/HistoryEntry.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QSet>

#include <functional>
#include <optional>

class AnimatedValue;
class CoalescedRefresh;
class AppSettings;
class Icon;
class HistoryStore;
class HistoryThumbnails;
class LayoutSlide;
class LocalThumbnail;
class QVBoxLayout;
class TessikButton;
class TextView;

// What the row of an entry offers: "Show in File Manager" while its file
// exists, then always "Remove".
struct HistoryRowAction {
  IconName icon;
  QString title;
  std::function<void()> run;
};
std::vector<HistoryRowAction> historyRowActions(const std::optional<QString>& existingFile,
                                                std::function<void(const QString&)> onReveal,
                                                std::function<void()> onRemove);
// The kind of an entry: its file's extension when known, else its title's.
std::optional<MediaKind> historyEntryKind(const HistoryEntry& entry);
// The thumbnail's placeholder icon for a kind.
IconName placeholderIcon(std::optional<MediaKind> kind);

// One finished or failed export: thumbnail, title, page icon and details, and
// the time of day that gives way to the row's actions while hovered.
class HistoryRow : public QWidget {
  Q_OBJECT

public:
  HistoryRow(const HistoryEntry& entry, HistoryThumbnails& thumbnails, std::function<void(const QString&)> onReveal,
             std::function<void()> onRemove, QWidget* parent = nullptr);
  ~HistoryRow() override;

  // Insets, gaps and the trailing area of time and actions, in points.
  static constexpr int inset = 12, insetV = 8, gap = 12, lineGap = 2;
  static constexpr int trailingWidth = 84, trailingHeight = 28, buttonsReach = 7;

  // One line of title over one line of details, whatever the width.
  QSize sizeHint() const override;

  const HistoryEntry& entry() const { return entry_; }
  bool hovering() const { return hovering_; }
  const std::vector<HistoryRowAction>& actions() const { return actions_; }
  QWidget* actionButtons() const { return buttons_; }
  TextView* titleView() const { return title_; }
  TextView* timeView() const { return time_; }
  TextView* detailsView() const { return details_; }
  LocalThumbnail* thumbnail() const { return thumbnail_; }
  // Asks for the thumbnail while the row is in view; withdraws it when it scrolls away.
  void setInView(bool inView);

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void placeParts();
  void setHovering(bool on);
  void showThumbnail();

  HistoryEntry entry_;
  HistoryThumbnails& thumbnails_;
  std::optional<QString> file_;
  std::vector<HistoryRowAction> actions_;
  bool hovering_ = false;
  bool inView_ = false;
  LocalThumbnail* thumbnail_;
  TextView* title_;
  Icon* icon_;
  TextView* details_;
  TextView* time_;
  QWidget* trailing_;
  QWidget* buttons_;
};

// The History page: the recorded exports by day, newest first, with "Clear"
// beside the title; the mascot and "No history yet" when there are none.
// Only the day headings and rows near the visible part of the list exist;
// they are kept by day and entry id as the history changes.
class HistoryView : public QScrollArea {
  Q_OBJECT

public:
  HistoryView(HistoryStore& history, AppSettings& settings, std::function<void()> onClear,
              HistoryThumbnails* thumbnails = nullptr, QWidget* parent = nullptr);
  ~HistoryView() override;

  // The rows and day headings built now, top to bottom.
  QList<HistoryRow*> rows() const;
  QList<TextView*> dayHeadings() const;
  TessikButton* clearButton() const { return clear_; }
  QWidget* emptyState() const { return empty_; }
  // The list's full height, built or not.
  int listHeight() const { return listHeight_; }
  // Moves rows and day headings into their new places as entries come and go.
  LayoutSlide* slide() const { return slide_; }
  // The list's height while it shrinks after a removal, in step with the slide.
  AnimatedValue& bodyHeight() { return *bodyHeight_; }

protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // One day heading (row < 0) or row of the list, at its place.
  struct Slot {
    int y = 0;
    int height = 0;
    int day = 0;   // in days_
    int row = -1;  // among the day's entries
  };
  // A heading or row built, and its slot.
  struct Built {
    QWidget* widget = nullptr;
    std::size_t slot = 0;
  };

  void rebuild();
  // Brings days_ in line with the history after `changes` changes that, read
  // by id, replaced `removed` entries from position `at` by `added` others.
  void regroup(int changes, qsizetype at, qsizetype removed, qsizetype added);
  void lay();
  void place();
  const HistoryEntry* entryOf(const Slot& slot) const;
  QString keyOf(const Slot& slot) const;
  QWidget* build(const Slot& slot);
  void measure();
  void applyBodyHeight();
  void updateInView();

  HistoryStore& history_;
  std::unique_ptr<HistoryThumbnails> ownThumbnails_;
  HistoryThumbnails* thumbnails_;
  TessikButton* clear_;
  QWidget* body_;
  QWidget* empty_ = nullptr;
  LayoutSlide* slide_;
  AnimatedValue* bodyHeight_;

  CoalescedRefresh* refresh_;
  bool rebuilding_ = false;  // the list's height is being set within a rebuild
  bool stale_ = true;  // the history changed while the page was hidden
  // The history's entries are read in place: days_ and slots_ hold positions
  // in them as of the last rebuild, which runs before any other use after a change.
  std::vector<HistoryDay::Positions> days_;
  bool grouped_ = false;  // days_ holds the entries of ids_
  int changes_ = 0;  // of the history since days_ was grouped
  std::vector<Slot> slots_;
  std::vector<QUuid> ids_;  // the entries of the last rebuild, in order
  QSet<QUuid> gone_;  // entries removed by the last rebuild, while it runs
  QSet<QUuid> fresh_;  // entries recorded since the last rebuild, while it runs
  QHash<QString, Built> built_;  // by entry id or day
  QDate today_;  // of the last placing; the day names of headings kept since are of that day
  int rowHeight_ = 0;
  int dayHeight_ = 0;
  int listHeight_ = 0;
};
