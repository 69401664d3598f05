#pragma once

#include "Core/Motion.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

// A modal dialog drawn inside the window: a dimmed backdrop over the whole
// host and a centred card of a fixed width that holds the content. A click on
// the backdrop or Escape calls onCancel; the dialog never closes itself, the
// owner removes it. The card grows from 96 % with Motion::screen as it
// arrives (full size at once where motion is reduced). When it goes, the focus
// goes back to the control that held it when the dialog came.
class TessikDialog : public QWidget {
  Q_OBJECT

public:
  TessikDialog(QWidget* host, double width, std::function<void()> onCancel, QWidget* content);
  ~TessikDialog() override;

  QWidget* card() const { return card_; }
  // Where the card stands (while it grows it is drawn there from a picture of itself).
  QRect cardRect() const { return cardRect_; }
  double cardScale() const;
  bool arrived() const { return arrived_; }

  // The shadow under a card of that size: black at 45 %, blurred by 40 pt, 16 pt down.
  static QImage shadow(QSize card);

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift-Tab go round the card's controls and never reach the page beneath.
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Sizes the card to its content's height and centres it.
  void placeCard();

private:
  void cancel();

  double width_;
  std::function<void()> onCancel_;
  QWidget* card_;
  AnimatedValue scale_{0.96};
  bool arrived_ = false;
  bool pressedOnBackdrop_ = false;
  QImage shadow_;
  QRect cardRect_;
  QPixmap snapshot_;
  QPointer<QWidget> opener_;
  bool openerRing_ = false;
};
