#pragma once

#include "Components/TessikPressButton.h"
#include "Core/Motion.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class CaptionProject;
struct CaptionPhase;
class CaptionStore;
class FilledPressButton;
class QScrollArea;
class RovingFocus;

// One open document as a 34 x 34 thumbnail button: its poster (dimmed while
// it is being worked on) or a video or headphones icon, its phase as a badge,
// a selection ring, and a remove button that fades in while the pointer is
// over it. Hover and selection changes fade with Motion::hover.
class ProjectThumb : public TessikPressButton {
  Q_OBJECT

public:
  static constexpr int side = 34;
  // The remove button: a 14 pt disc in a 1.5 pt ring of the card colour,
  // over the top-trailing corner, 2 pt out to the right and 2 pt up.
  static constexpr double removeFrame = 14;
  static constexpr double removeRing = 1.5;
  static QRectF removeRect() {
    const double outer = removeFrame + 2 * removeRing;
    return {side - outer + 2, -2, outer, outer};
  }

  ProjectThumb(std::shared_ptr<CaptionProject> project, CaptionStore& store, QWidget* parent = nullptr);
  ~ProjectThumb() override;

  const std::shared_ptr<CaptionProject>& project() const { return project_; }
  bool selected() const;
  bool hovering() const { return hovering_; }
  // The draft's name, else the media file's name.
  QString displayName() const;
  // The poster's opacity: 0.45 while the document is being worked on.
  double pictureOpacity() const;
  // The ring's fraction for the phase, none for a spinner or an icon badge.
  static std::optional<double> ringValue(const CaptionPhase& phase);
  // Lies in the strip's row, beside the thumbnail, so it may reach past its corner.
  QWidget* removeButton() const;
  // How far the remove button has faded in.
  double removeOpacity() const;
  // How far the inner border and the selection ring have come (they fade).
  double borderOpacity() const { return border_.toDouble(); }
  double ringOpacity() const { return ring_.toDouble(); }
  void remove();
  // Moves to its place in the row: sliding with Motion::dock once it has one.
  void slideTo(QPoint at);
  QPoint slotPosition() const { return slot_; }

  QSize sizeHint() const override { return {side, side}; }

protected:
  void paintContent(QPainter& painter, const QRectF& rect) override;
  QPainterPath focusShape(const QRectF& rect) const override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void hideEvent(QHideEvent*) override;
  void showEvent(QShowEvent*) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  friend class ThumbRemove;
  void refresh();
  void followHover();
  void followSelection();
  void placeRemove();

  std::shared_ptr<CaptionProject> project_;
  CaptionStore& store_;
  bool hovering_ = false;
  QWidget* badge_ = nullptr;
  QPointer<FilledPressButton> remove_;
  AnimatedValue border_{0.06};
  AnimatedValue ring_{0.0};
  AnimatedValue x_{0.0};
  QPoint slot_{-1, -1};
};

// The open documents in the header: an add button, then a scrolling row of
// thumbnails in drop order whose last 24 pt fade out when it overflows. It
// lays out within the width it is given and keeps the selected thumbnail centred.
class ProjectStrip : public QWidget {
  Q_OBJECT

public:
  ProjectStrip(CaptionStore& store, std::function<void()> onChoose, QWidget* parent = nullptr);

  static constexpr int stripHeight = 42;
  // Thumbnails 34 wide, 2 apart, 6 of trailing padding.
  static double contentWidth(int count) { return 36.0 * count - 2 + 6; }
  // The row's width: at least 42, at most what the strip may take less the add button.
  static double shownWidth(double width, int count);
  static bool overflows(double width, int count) { return contentWidth(count) > shownWidth(width, count) + 0.5; }

  void setAvailableWidth(double width);
  double availableWidth() const { return width_; }
  bool overflowing() const;
  QList<ProjectThumb*> thumbs() const;
  FilledPressButton* addButton() const { return add_; }
  QScrollArea* scroller() const { return scroll_; }

  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void rebuild();
  void centreSelection();
  void followFocusStop();

  CaptionStore& store_;
  double width_ = 0;
  FilledPressButton* add_;
  QScrollArea* scroll_;
  QWidget* row_;
  QWidget* fade_;
  AnimatedValue scroll_position_{0.0};
  RovingFocus* roving_;
};
