#include "Components/FailureNotice.h"

#include <QResizeEvent>

FailureNotice::FailureNotice(std::function<QString()> message, QWidget* parent)
    : StatusLine({}, Tone::failure, parent), message_(std::move(message)) {
  setAccessibleName(QStringLiteral("Notice"));
  refresh();
}

void FailureNotice::refresh() {
  shown_ = message_();
  setText(shown_);
  setAccessibleDescription(shown_);
  // Shown before it is placed in a parent, it would open a window of its own
  // and take the activation from the program's window: it shows once placed.
  if (isWindow() && !shown_.isEmpty()) return;
  setVisible(!shown_.isEmpty());
}

void FailureNotice::changeEvent(QEvent* event) {
  StatusLine::changeEvent(event);
  if (event->type() == QEvent::ParentChange) refresh();
}

void FailureNotice::resizeEvent(QResizeEvent* event) {
  StatusLine::resizeEvent(event);
  setMinimumHeight(heightForWidth(event->size().width()));
}
