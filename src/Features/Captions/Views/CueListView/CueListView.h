#pragma once

#include "Core/TimeMap.h"
#include "Features/Captions/Engine/CaptionCue.h"
#include "Features/Captions/Views/CueListView/CueCellView.h"
#include "Features/Captions/Views/CueListView/CueRowLayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QVariantAnimation>

#include <optional>
#include <vector>

class CaptionProject;
class CoalescedRefresh;
class CueEditorBox;
class PlayerClock;
class Popover;
class QMenu;
class QPlainTextEdit;

// The transcript as one row per cue with its start time and word chips. It
// highlights the playing cue and word, scrolls the playing row to the middle
// while playing, shows find matches, and edits lines in place, through menus
// and in a timing popover, every change one named undo step. Rows with the
// same ids only change height; another id sequence reloads, keeping the open
// editor and the scroll position.
class CueListView : public QAbstractScrollArea {
  Q_OBJECT

public:
  using Row = CueRow;
  using Part = CueCellView::Part;
  // What an assistive technology asks of a row.
  struct Action {
    enum class Kind { seek, timing, menu, edit, remove };
    Kind kind = Kind::edit;
    int word = -1;

    static Action seek(int word) { return {Kind::seek, word}; }
    static Action timing() { return {Kind::timing, -1}; }
    static Action menu() { return {Kind::menu, -1}; }
    static Action edit() { return {Kind::edit, -1}; }
    static Action remove() { return {Kind::remove, -1}; }
  };
  static constexpr double bottomInset = 12;
  static constexpr double followPause = 2.5;

  // Reads the player through the desk's clock, which outlives the list.
  explicit CueListView(PlayerClock* playback, QWidget* parent = nullptr);
  ~CueListView() override;

  // Shows a document; its changes are read again once per event-loop pass.
  void setProject(CaptionProject* project);
  CaptionProject* project() const;
  // The transcript panel's find text; empty while find is closed.
  void setQuery(const QString& query, bool caseSensitive);
  // New content, compared with the rows shown.
  void updateContent(CaptionProject* project, const QList<CaptionCue>& cues, const TimeMap& map,
                     const QString& query, bool caseSensitive);

  const QList<Row>& rows() const { return rows_; }
  CueCellView::Snapshot snapshot(int row);
  const CueRowLayout& layout(int row);
  double rowHeight(int row);
  // The row's rectangle in the viewport.
  QRect rowRect(int row) const;
  std::optional<int> rowAt(double viewportY) const;
  std::optional<int> rowOf(const QUuid& id) const;

  const std::optional<QUuid>& editingID() const { return editingID_; }
  std::optional<int> editingIndex() const;
  CueEditorBox* editor() const { return editor_; }
  QPlainTextEdit* editorText() const;
  double editorHeight() const { return editorHeight_; }
  Popover* timingPopover() const;
  int layoutCacheSize() const { return int(layouts_.size()); }
  // Counters for the tests and benchmarks: rows drawn, table reloads.
  int rowsDrawn() const { return rowsDrawn_; }
  int reloads() const { return reloads_; }

  void beginEditing(const QUuid& id);
  void finishEditing(bool commit);
  void showTiming(const QUuid& id);
  // The menus, built for the row; the caller shows and deletes them.
  QMenu* wordMenu(const CaptionCue& cue, int word);
  QMenu* lineMenu(const QUuid& id);
  // The line menu from a row's menu button, held open until it closes.
  void showMenu(const QUuid& id);
  // Plays from a word: its output start plus a millisecond.
  void seekTo(const CaptionWord& word);

  // An accessibility action on a row; a stale row does nothing.
  void perform(const Action& action, int row);

  void syncActive(bool follow);
  void follow(int row);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void refresh();
  void reflow();
  void recomputeTops();
  void refreshRow(int row);
  void refreshVisible();
  void refreshHover();
  void hoverAt(QPointF viewportPoint);
  void setHover(const std::optional<std::pair<int, std::optional<Part>>>& hover);
  void scrolled();
  void placeEditor();
  double measureEditor() const;
  void restoreEditorFocus();
  void press(QMouseEvent* event, int clicks);
  void edit(const QString& name, const std::function<void(QList<CaptionWord>&)>& change);
  double textAreaWidth() const { return CueCellView::textWidth(width_); }

  PlayerClock* playback_;
  QPointer<CaptionProject> project_;
  QList<QMetaObject::Connection> connections_;
  QString query_;
  bool caseSensitive_ = false;
  QList<Row> rows_;
  QHash<QUuid, int> indices_;
  QHash<QUuid, CueRowLayout> layouts_;
  std::vector<double> tops_{0};
  double width_ = 0;
  std::optional<QUuid> activeCue_;
  std::optional<QUuid> activeWord_;
  std::optional<std::pair<int, std::optional<Part>>> hover_;
  std::optional<int> menuRow_;
  std::optional<QUuid> editingID_;
  double editorHeight_ = 0;
  bool reloading_ = false;
  bool committing_ = false;
  int lastOrigin_ = 0;
  double ownScrollUntil_ = 0;
  double userScrolledAt_ = -1e9;
  CueEditorBox* editor_;
  QWidget* timeAnchor_;
  QPointer<Popover> popover_;
  QVariantAnimation scroll_;
  CoalescedRefresh* refresh_;
  CoalescedRefresh* activeRefresh_;
  int rowsDrawn_ = 0;
  int reloads_ = 0;
};
