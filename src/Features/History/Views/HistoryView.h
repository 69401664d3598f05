#pragma once

#include "Components/IconName.h"
#include "Features/Files/MediaKind.h"
#include "Features/History/HistoryEntry.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class AnimatedValue;
class AppSettings;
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

  const HistoryEntry& entry() const { return entry_; }
  bool hovering() const { return hovering_; }
  const std::vector<HistoryRowAction>& actions() const { return actions_; }
  QWidget* actionButtons() const { return buttons_; }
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

private:
  void setHovering(bool on);
  void showThumbnail();

  HistoryEntry entry_;
  HistoryThumbnails& thumbnails_;
  std::optional<QString> file_;
  std::vector<HistoryRowAction> actions_;
  bool hovering_ = false;
  bool inView_ = false;
  LocalThumbnail* thumbnail_;
  TextView* details_;
  TextView* time_;
  QWidget* buttons_;
};

// The History page: the recorded exports by day, newest first, with "Clear"
// beside the title; the mascot and "No history yet" when there are none.
class HistoryView : public QScrollArea {
  Q_OBJECT

public:
  HistoryView(HistoryStore& history, AppSettings& settings, std::function<void()> onClear,
              HistoryThumbnails* thumbnails = nullptr, QWidget* parent = nullptr);
  ~HistoryView() override;

  QList<HistoryRow*> rows() const;
  QList<TextView*> dayHeadings() const { return days_; }
  TessikButton* clearButton() const { return clear_; }
  QWidget* emptyState() const { return empty_; }
  // Moves rows and day headings into their new places as entries come and go.
  LayoutSlide* slide() const { return slide_; }
  // The list's height while it shrinks after a removal, in step with the slide.
  AnimatedValue& bodyHeight() { return *bodyHeight_; }

protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void rebuild();
  void updateInView();

  QList<QUuid> shownIDs_;

  HistoryStore& history_;
  std::unique_ptr<HistoryThumbnails> ownThumbnails_;
  HistoryThumbnails* thumbnails_;
  TessikButton* clear_;
  QWidget* body_;
  QVBoxLayout* bodyLayout_;
  QWidget* empty_ = nullptr;
  QList<TextView*> days_;
  LayoutSlide* slide_;
  AnimatedValue* bodyHeight_;
};
