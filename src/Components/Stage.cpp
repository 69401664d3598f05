/*
 * Places a heading, a bar and an optional intro by hand in a column inside a scroll area. relayout
 * computes all the geometry; it runs at construction, when the viewport resizes, when a watched
 * widget gets a layout request and when the intro changes. A replaced intro moves from intro_ to
 * leaving_ until its fade ends. Both are QPointers, so they turn null if the widget is deleted
 * elsewhere.
 */
#include "Components/Stage.h"

#include "Components/Fade.h"
#include "Components/ScrollBars.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QEvent>
#include <QShowEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// The wanted height is held within the widget's own limits: 50 with a maximum of 36 gives 36.
int heightAt(QWidget* widget, int width) {
  const int wanted = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  return std::max(0, std::clamp(wanted, widget->minimumHeight(), widget->maximumHeight()));
}

}

Stage::Stage(Tab tab, QWidget* bar, QWidget* intro, QWidget* parent)
    : QScrollArea(parent), column_(new QWidget), bar_(bar), intro_(intro) {
  // A page that scrolls is no Tab stop: the focus moving inside scrolls it.
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBars::apply(this);
  // relayout sizes the column itself; a resizable widget would be resized by the scroll area as
  // well.
  setWidgetResizable(false);
  // The page colour behind the stack, whatever the application's palette.
  QPalette palette = this->palette();
  for (auto role : {QPalette::Window, QPalette::Base}) palette.setColor(role, Theme::panel);
  setPalette(palette);
  viewport()->setPalette(palette);
  viewport()->setAutoFillBackground(true);
  column_->setAutoFillBackground(false);

  heading_ = new TextView(heading(tab), TypeStyle::pageTitle, Theme::ink, {.alignment = Qt::AlignHCenter}, column_);
  heading_->setWraps(true);
  heading_->setAccessibleName(heading(tab));
  heading_->setAccessibleDescription(QStringLiteral("heading"));
  bar_->setParent(column_);
  if (intro_) intro_->setParent(column_);
  bar_->raise();
  for (QWidget* w : {static_cast<QWidget*>(heading_), bar_, intro_.data()})
    if (w) w->installEventFilter(this);
  setWidget(column_);
  viewport()->installEventFilter(this);
  relayout();
}

QString Stage::heading(Tab tab) {
  switch (tab) {
    case Tab::captions: return QStringLiteral("Which video needs captions?");
    case Tab::history: return QStringLiteral("History");
    case Tab::settings: return QStringLiteral("Settings");
  }
  return {};
}

void Stage::setIntro(QWidget* intro) {
  // Drops an intro still fading from an earlier change, so at most one is leaving at a time.
  delete leaving_;
  if (intro_) {
    // The old intro fades where it stands; the stack closes up after it.
    leaving_ = intro_.data();
    Fade::out(leaving_, Motion::exit(), [this] {
      delete leaving_;
      relayout();
    });
  }
  intro_ = intro;
  if (intro_) {
    intro_->setParent(column_);
    intro_->installEventFilter(this);
    // On a hidden page the fade is left to showEvent, which starts it when the page appears.
    if (isVisible()) Fade::in(intro_, Motion::enter(), enterDelayMs);
    intro_->show();
  }
  relayout();
}

void Stage::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // Spontaneous events come from the window system, such as a restore from minimised, and do not
  // replay the entrance.
  if (event->spontaneous()) return;
  for (QWidget* w : {static_cast<QWidget*>(heading_), intro_.data()})
    if (w) Fade::in(w, Motion::enter(), enterDelayMs);
}

bool Stage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == viewport() && event->type() == QEvent::Resize) ||
      (watched != viewport() && event->type() == QEvent::LayoutRequest))
    relayout();
  return QScrollArea::eventFilter(watched, event);
}

void Stage::relayout() {
  const int W = viewport()->width();
  const int H = viewport()->height();
  const int inner = std::max(0, W - 2 * side);
  const int wide = std::min(maxWidth, inner);
  const int headingH = heightAt(heading_, inner);
  const int barH = heightAt(bar_, wide);
  // A leaving intro holds its space only while there is no new one; otherwise the new one is
  // measured and the old keeps its last geometry.
  QWidget* intro = intro_ ? intro_.data() : leaving_.data();
  const int introH = intro ? heightAt(intro, wide) : 0;
  const int stackH = headingH + 28 + barH + (intro ? 20 + introH : 0);
  const int bottom = static_cast<int>(std::lround(bottomPadding(H)));
  const int total = std::max(H, side + stackH + bottom);
  column_->resize(W, total);
  // For H = 600 and a stack of 118, bottom is 66 and y is 24 + 392 / 2 = 220. That leaves 262
  // below, 42 more than above. When the content is taller than the page, the spare part is 0 and
  // the stack starts at side.
  int y = side + (total - side - bottom - stackH) / 2;
  heading_->setGeometry(side, y, inner, headingH);
  y += headingH + 28;
  const int x = (W - wide) / 2;
  bar_->setGeometry(x, y, wide, barH);
  y += barH + 20;
  if (intro) intro->setGeometry(x, y, wide, introH);
}
