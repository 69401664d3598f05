#pragma once

#include "Core/Tab.h"

#include <QPointer>
#include <QScrollArea>

class TextView;

// The layout of a page with nothing open: the page heading, a bar under it
// (at most 600 wide) and an optional intro under the bar, stacked and centred
// in the page; the stack's bottom padding is 7 % of the page height more than
// its top, so it sits a little above the middle. Scrolls when the page is too small.
class Stage : public QScrollArea {
  Q_OBJECT

public:
  static constexpr int maxWidth = 600;
  static constexpr int side = 24;

  Stage(Tab tab, QWidget* bar, QWidget* intro = nullptr, QWidget* parent = nullptr);

  // "Which video needs captions?", "History", "Settings".
  static QString heading(Tab tab);
  static double bottomPadding(double pageHeight) { return 0.07 * pageHeight + side; }

  QWidget* bar() const { return bar_; }
  QWidget* intro() const { return intro_; }
  // Replaces the intro (the old one fades out and is deleted; the new one
  // fades in); null leaves none.
  void setIntro(QWidget* intro);
  TextView* headingView() const { return heading_; }

  // The heading and the intro fade in this long after they come on screen.
  static constexpr int enterDelayMs = 80;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void relayout();

  QWidget* column_;
  TextView* heading_;
  QWidget* bar_;
  QPointer<QWidget> intro_;
  QPointer<QWidget> leaving_;  // the intro before, while it fades out
};
