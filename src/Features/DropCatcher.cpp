/*
 * Filters the application's events and answers file drags in place of the widgets under the
 * pointer. A drag enter makes the offer, moves are answered from the stored one, and a drop or a
 * final leave clears it, with show() passing each difference to onChange. A leave takes effect one
 * event-loop turn later, so that an enter following it can cancel it through leaving_.
 */
#include "Features/DropCatcher.h"

#include "Components/Popover.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

DropCatcher::DropCatcher(QWidget* host, std::function<Tab()> tab) : QObject(host), host_(host), tab_(std::move(tab)) {
  host->setAcceptDrops(true);
  qApp->installEventFilter(this);
}

DropCatcher::~DropCatcher() { qApp->removeEventFilter(this); }

// Copy is preferred to link. A source that allows only a move gets IgnoreAction, so a drop is
// never answered as a move.
Qt::DropAction DropCatcher::answer(const std::optional<DropOffer>& offer, Qt::DropActions allowed) {
  if (!offer || offer->target.kind != DropOffer::Target::Kind::tool) return Qt::IgnoreAction;
  for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction})
    if (allowed & action) return action;
  return Qt::IgnoreAction;
}

bool DropCatcher::mine(QWidget* target) const {
  if (!host_ || target->window() != host_->window()) return false;
  // A popover can share the host's window, so the parents are searched too.
  for (QWidget* w = target; w; w = w->parentWidget())
    if (qobject_cast<Popover*>(w)) return false;
  return true;
}

void DropCatcher::show(const std::optional<DropOffer>& offer) {
  if (offer == offer_) return;
  // Stored before the callback, so a listener that calls offer() sees the new value.
  offer_ = offer;
  onChange(offer_);
}

void DropCatcher::respond(QDragMoveEvent* event, QWidget* target) {
  // mapTo() needs an ancestor, which target and host may not be to each other, so both go through
  // the window: a pointer at (300, 200) with the host at (50, 40) gives (250, 160).
  if (host_) onMove(target->mapTo(host_->window(), event->position().toPoint()) - host_->mapTo(host_->window(), QPoint()));
  const Qt::DropAction action = answer(offer_, event->possibleActions());
  // The drag stays accepted over the whole window, so moves keep coming and
  // the overlay can say why a drop would be refused.
  if (event->type() == QEvent::DragEnter) event->accept();
  if (action == Qt::IgnoreAction) {
    event->setDropAction(Qt::IgnoreAction);
    if (event->type() == QEvent::DragMove) event->ignore();
  } else {
    event->setDropAction(action);
    event->accept();
  }
}

bool DropCatcher::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::DragLeave && type != QEvent::Drop)
    return false;
  if (!watched->isWidgetType() || !mine(static_cast<QWidget*>(watched))) return false;
  auto* target = static_cast<QWidget*>(watched);

  if (type == QEvent::DragLeave) {
    // Moving onto another child widget leaves this one and enters that one in
    // the same turn: only a leave with no enter after it ends the drag.
    leaving_ = true;
    QTimer::singleShot(0, this, [this] {
      if (leaving_) {
        leaving_ = false;
        show(std::nullopt);
      }
    });
    return true;
  }

  auto* drag = static_cast<QDropEvent*>(event);
  const QMimeData* data = drag->mimeData();
  const bool files = data && data->hasUrls();
  if (!files && !offer_) return false;  // text and other drags go to the widgets as usual

  if (type == QEvent::DragEnter) {
    // An enter right after a leave continues the same drag, so the offer is kept and tab_() isn't
    // asked again.
    const bool continuing = leaving_ && offer_;
    leaving_ = false;
    if (!continuing) show(DropOffer::make(files ? data->urls() : QList<QUrl>{}, tab_()));
    respond(static_cast<QDragMoveEvent*>(drag), target);
    return true;
  }
  if (type == QEvent::DragMove) {
    respond(static_cast<QDragMoveEvent*>(drag), target);
    return true;
  }
  // Drop.
  const std::optional<DropOffer> offer = offer_;
  const Qt::DropAction action = answer(offer, drag->possibleActions());
  leaving_ = false;
  // Listeners learn that the drag is over before onDrop runs; the copy taken above keeps the offer
  // for it.
  show(std::nullopt);
  if (!offer || action == Qt::IgnoreAction) {
    drag->ignore();
    return true;
  }
  drag->setDropAction(action);
  drag->accept();
  onDrop(*offer);
  return true;
}
