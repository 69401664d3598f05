/*
 * Places a card beside an anchor widget, keeps it there while things move, and closes it on
 * outside presses and Escape. open() makes the popover a child of the anchor's window and starts
 * filtering events for the whole application; eventFilter() then either calls reposition() or ends
 * in finish(), the common way to close. A shared list of open popovers, oldest first, settles
 * which one a press or key belongs to. open_, membership of that list and the application filter
 * change together.
 */
#include "Components/Popover.h"

#include "Components/FocusRing.h"
#include "Components/KitKeys.h"
#include "Components/TessikPanel.h"
#include "Core/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Room around the card for its shadow; the popover widget is this much larger.
constexpr int shadowRoom = 10;

QList<Popover*>& stack() {
  static QList<Popover*> open;
  return open;
}

// Used to flip a card to the other side of its anchor.
Popover::Edge opposite(Popover::Edge edge) {
  switch (edge) {
    case Popover::Edge::top: return Popover::Edge::bottom;
    case Popover::Edge::bottom: return Popover::Edge::top;
    case Popover::Edge::leading: return Popover::Edge::trailing;
    case Popover::Edge::trailing: return Popover::Edge::leading;
  }
  return edge;
}

// Free room beside the anchor on an edge, less the gap and the margin.
int room(const QRect& anchor, const QRect& bounds, Popover::Edge edge, int gap, int margin) {
  switch (edge) {
    case Popover::Edge::top: return anchor.top() - bounds.top() - gap - margin;
    case Popover::Edge::bottom: return bounds.bottom() - anchor.bottom() - gap - margin;
    case Popover::Edge::leading: return anchor.left() - bounds.left() - gap - margin;
    case Popover::Edge::trailing: return bounds.right() - anchor.right() - gap - margin;
  }
  return 0;
}

int aligned(int start, int length, int size, Popover::Align align) {
  switch (align) {
    case Popover::Align::start: return start;
    case Popover::Align::center: return start + (length - size) / 2;
    case Popover::Align::end: return start + length - size;
  }
  return start;
}

// Keeps [at, at + size) inside [low, high), pinning to low when it cannot fit.
int inside(int at, int size, int low, int high) { return std::max(low, std::min(at, high - size)); }

}

// For a card 100 high below an anchor at rows 300 to 329 of a window 400 high, with gap 6 and
// margin 8, the room is 56 below and 286 above, so it flips and its top lands at 300 - 6 - 100 =
// 194. On a tie the preferred edge stays. If neither side fits, the card is pushed back inside the
// bounds and may cover the anchor.
Popover::Placement Popover::place(const QRect& anchor, QSize size, const QRect& bounds, Edge preferred, Align align,
                                  int gap, int margin) {
  const bool vertical = preferred == Edge::top || preferred == Edge::bottom;
  const int needed = vertical ? size.height() : size.width();
  Edge edge = preferred;
  if (room(anchor, bounds, preferred, gap, margin) < needed &&
      room(anchor, bounds, opposite(preferred), gap, margin) > room(anchor, bounds, preferred, gap, margin))
    edge = opposite(preferred);

  const QRect free = bounds.adjusted(margin, margin, -margin, -margin);
  QRect frame(QPoint(), size);
  if (vertical) {
    const int x = inside(aligned(anchor.left(), anchor.width(), size.width(), align), size.width(), free.left(),
                         free.right() + 1);
    const int y = edge == Edge::bottom ? anchor.bottom() + 1 + gap : anchor.top() - gap - size.height();
    frame.moveTo(x, inside(y, size.height(), free.top(), free.bottom() + 1));
  } else {
    const int y = inside(aligned(anchor.top(), anchor.height(), size.height(), align), size.height(), free.top(),
                         free.bottom() + 1);
    const int x = edge == Edge::trailing ? anchor.right() + 1 + gap : anchor.left() - gap - size.width();
    frame.moveTo(inside(x, size.width(), free.left(), free.right() + 1), y);
  }
  return {frame, edge};
}

Popover::Popover(QWidget* content, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  // An explicit hide keeps Qt from showing this child together with its parent before open() is
  // called.
  hide();
  if (content) setContent(content);
}

// Leaves the shared list so that no dangling pointer stays in it; closed() is not emitted.
Popover::~Popover() {
  stack().removeAll(this);
  if (open_) qApp->removeEventFilter(this);
}

void Popover::setContent(QWidget* content) {
  if (content_ == content) return;
  delete content_;
  content_ = content;
  if (!content_) return;
  content_->setParent(this);
  content_->installEventFilter(this);
  // Needed because setParent() hides a widget.
  content_->show();
  if (open_) reposition();
}

QRect Popover::cardRect() const { return rect().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom); }

QList<Popover*> Popover::openPopovers() { return stack(); }

// May be called while already open: the popover then moves to the new anchor, keeps its place in
// the list and emits no closed().
void Popover::open(QWidget* anchor, Edge edge, Align align) {
  if (!anchor) return;
  QWidget* host = anchor->window();
  if (anchor_ && anchor_ != anchor) anchor_->removeEventFilter(this);
  anchor_ = anchor;
  edge_ = edge;
  align_ = align;
  if (host_ != host) {
    if (host_) host_->removeEventFilter(this);
    host_ = host;
    setParent(host);
    host->installEventFilter(this);
  }
  // Repeating this for the same anchor is harmless, since Qt keeps a filter only once per object.
  anchor->installEventFilter(this);
  if (!open_) {
    open_ = true;
    stack().append(this);
    qApp->installEventFilter(this);
  }
  const bool fromKeyboard = anchor->hasFocus() && FocusRing::shown(anchor);
  reposition();
  show();
  raise();
  if (fromKeyboard) focusContent();
}

// Walks the focus chain from the content and stops at the first widget outside it. If nothing
// inside takes Tab focus, the focus stays where it was.
void Popover::focusContent() {
  if (!content_) return;
  for (QWidget* w = content_->nextInFocusChain(); w && w != content_; w = w->nextInFocusChain()) {
    if (!content_->isAncestorOf(w)) break;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
      KitKeys::focusFromKeyboard(w);
      return;
    }
  }
}

void Popover::dismiss() { finish(false); }

void Popover::finish(bool byKeyboard) {
  if (!open_) return;
  // Cleared first, so that events set off by the hiding below are ignored by eventFilter() and a
  // nested dismiss() does nothing.
  open_ = false;
  stack().removeAll(this);
  qApp->removeEventFilter(this);
  // Read before hide(), because hiding a widget that holds the focus moves the focus elsewhere.
  QWidget* focus = QApplication::focusWidget();
  const bool focusInside = focus && contains(focus);
  hide();
  if (focusInside && anchor_ && anchor_->isVisible() && anchor_->isEnabled()) {
    if (byKeyboard || FocusRing::shown(focus)) KitKeys::focusFromKeyboard(anchor_);
    else anchor_->setFocus(Qt::OtherFocusReason);
  }
  emit closed();
}

// The popover is a child of host_, so the frame computed in the host's coordinates serves directly
// as its geometry. A 200 x 100 card makes a 220 x 120 widget with the content at (10, 10).
void Popover::reposition() {
  if (!host_ || !anchor_ || !content_) return;
  const QSize size = content_->sizeHint().expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
  const QRect anchorRect(anchor_->mapTo(host_, QPoint(0, 0)), anchor_->size());
  const Placement placement = place(anchorRect, size, host_->rect(), edge_, align_, gap, margin);
  shown_ = placement.edge;
  setGeometry(placement.frame.adjusted(-shadowRoom, -shadowRoom, shadowRoom, shadowRoom));
  content_->setGeometry(cardRect());
}

bool Popover::contains(QWidget* widget) const {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (w == this) return true;
  return false;
}

void Popover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  // A soft shadow: rings of black fading out beyond the card's edge.
  for (int i = shadowRoom; i >= 1; --i) {
    const double alpha = 0.16 * (1.0 - double(i) / (shadowRoom + 1));
    painter.fillPath(Theme::continuous(card.adjusted(-i, -i + 3, i, i + 3), radius + i),
                     QColor::fromRgbF(0, 0, 0, alpha / 2.5));
  }
  painter.fillPath(Theme::continuous(card, radius), Theme::card);
  // The half-pixel inset centres the 1 px line on whole pixels, and the radius shrinks with it.
  painter.setPen(QPen(Theme::hairline, 1));
  painter.drawPath(Theme::continuous(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
}

// Sees the anchor's, host's and content's events twice while open, through their own filters and
// the application's. That does no harm: placing again gives the same result, and a second
// dismiss() does nothing.
bool Popover::eventFilter(QObject* watched, QEvent* event) {
  if (!open_) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (watched == content_ && type == QEvent::LayoutRequest) reposition();
  else if (watched == host_ && type == QEvent::Resize) reposition();
  else if (watched == anchor_ && (type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize)) {
    if (type == QEvent::Hide) dismiss();
    else reposition();
  } else if (type == QEvent::MouseButtonPress && watched->isWidgetType()) {
    auto* target = static_cast<QWidget*>(watched);
    // Presses in other windows (a menu opened from inside, a file panel) leave it open.
    if (target->window() != host_ || contains(target)) return false;
    // A press inside a popover opened later than this one is that one's business.
    const QList<Popover*>& open = stack();
    // A later popover is a child of the window even when its anchor sits in this card, so
    // contains() alone would take a press in it for an outside one.
    for (qsizetype i = open.indexOf(this) + 1; i < open.size(); ++i)
      if (open[i]->contains(target)) return false;
    const bool onAnchor = anchor_ && (target == anchor_ || anchor_->isAncestorOf(target));
    if (onAnchor && anchorTakesPresses_) return false;
    dismiss();
    // A press on the anchor is swallowed; one elsewhere still reaches the widget under it.
    return onAnchor;
  } else if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
             watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == host_ &&
             stack().last() == this) {
    // Returning true also keeps the key from the next older popover, which is now last in the list
    // and would close on the same press.
    finish(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
