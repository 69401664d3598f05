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
  setVisible(!shown_.isEmpty());
}

void FailureNotice::resizeEvent(QResizeEvent* event) {
  StatusLine::resizeEvent(event);
  setMinimumHeight(heightForWidth(event->size().width()));
}
