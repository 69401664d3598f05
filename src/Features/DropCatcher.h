#pragma once

#include "Features/DropOffer.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

class QDragMoveEvent;
class QWidget;

// The window's drop target: an application event filter that takes every
// file drag over the host's window before any child (a text field, say) can,
// except inside a popover, whose widgets take their own drops. Moving between
// child widgets stays one drag. The offer is made once, when the drag enters.
class DropCatcher : public QObject {
  Q_OBJECT

public:
  DropCatcher(QWidget* host, std::function<Tab()> tab);
  ~DropCatcher() override;

  const std::optional<DropOffer>& offer() const { return offer_; }

  // A stored offer changed (once per change).
  std::function<void(const std::optional<DropOffer>&)> onChange = [](const std::optional<DropOffer>&) {};
  // The pointer, in the host's coordinates.
  std::function<void(QPoint)> onMove = [](QPoint) {};
  std::function<void(const DropOffer&)> onDrop = [](const DropOffer&) {};

  // The drop action to answer for an offer and the actions the source allows.
  static Qt::DropAction answer(const std::optional<DropOffer>& offer, Qt::DropActions allowed);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void show(const std::optional<DropOffer>& offer);
  bool mine(QWidget* target) const;
  void respond(QDragMoveEvent* event, QWidget* target);

  QPointer<QWidget> host_;
  std::function<Tab()> tab_;
  std::optional<DropOffer> offer_;
  bool leaving_ = false;
};
