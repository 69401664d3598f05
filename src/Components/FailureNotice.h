#pragma once

#include "Components/StatusLine.h"

#include <functional>

// A failure that stays in view where the user works until it is mended: a
// StatusLine in the failure tone that shows message() whenever changed fires,
// and hides while the message is empty.
class FailureNotice : public StatusLine {
  Q_OBJECT

public:
  template <class Sender, class Signal>
  FailureNotice(const Sender* sender, Signal changed, std::function<QString()> message, QWidget* parent = nullptr)
      : FailureNotice(std::move(message), parent) {
    connect(sender, changed, this, &FailureNotice::refresh);
  }

  const QString& message() const { return shown_; }

protected:
  // Layouts that do not ask for the height at a width still leave room for every line.
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  FailureNotice(std::function<QString()> message, QWidget* parent);
  void refresh();

  std::function<QString()> message_;
  QString shown_;
};
