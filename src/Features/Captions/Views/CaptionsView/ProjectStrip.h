#pragma once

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
class TessikIconButtonShell;

// One open document as a 34 x 34 thumbnail: its poster (dimmed while it is
// being worked on) or a video or headphones icon, its phase as a badge, a
// selection ring, and a remove button while the pointer is over it.
class ProjectThumb : public QWidget {
  Q_OBJECT

public:
  static constexpr int side = 34;

  ProjectThumb(std::shared_ptr<CaptionProject> project, CaptionStore& store, QWidget* parent = nullptr);

  const std::shared_ptr<CaptionProject>& project() const { return project_; }
  bool selected() const;
  bool hovering() const { return hovering_; }
  // The draft's name, else the media file's name.
  QString displayName() const;
  // The poster's opacity: 0.45 while the document is being worked on.
  double pictureOpacity() const;
  // The ring's fraction for the phase, none for a spinner or an icon badge.
  static std::optional<double> ringValue(const CaptionPhase& phase);
  QWidget* removeButton() const;

  QSize sizeHint() const override { return {side, side}; }

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void refresh();
  void remove();

  std::shared_ptr<CaptionProject> project_;
  CaptionStore& store_;
  bool hovering_ = false;
  QWidget* badge_ = nullptr;
  TessikIconButtonShell* remove_;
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

  CaptionStore& store_;
  double width_ = 0;
  FilledPressButton* add_;
  QScrollArea* scroll_;
  QWidget* row_;
  QWidget* fade_;
  AnimatedValue scroll_position_{0.0};
};
