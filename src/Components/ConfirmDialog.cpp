/*
 * Lays out a question, its explanation, a failure line and two buttons in a dialog card, and keeps
 * them in step with a busy flag and an optional error. The public constructor creates the content
 * widget, passes it through the private one, and builds the children before applying the error and
 * the busy state, because both setters use those children. The Cancel button and the cancel
 * callback given to the base dialog both end in guardedCancel, which does nothing while busy.
 */
#include "Components/ConfirmDialog.h"

#include "Components/StatusLine.h"
#include "Components/TessikButton.h"
#include "Components/TessikSpinner.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr double dialogWidth = 300;
}

ConfirmDialog::ConfirmDialog(QWidget* host, const QString& title, const QString& text, const QString& action,
                             bool busy, std::optional<QString> error, std::function<void()> onConfirm,
                             std::function<void()> onCancel)
    : ConfirmDialog(host, new QWidget, std::move(onConfirm), std::move(onCancel)) {
  build(title, text, action);
  setError(std::move(error));
  setBusy(busy);
}

// The base is constructed before busy_ and onCancel_ exist, so the lambda only captures this here
// and must not run until this constructor has finished.
ConfirmDialog::ConfirmDialog(QWidget* host, QWidget* content, std::function<void()> onConfirm,
                             std::function<void()> onCancel)
    : TessikDialog(host, dialogWidth, [this] { guardedCancel(); }, content),
      content_(content),
      onConfirm_(std::move(onConfirm)),
      onCancel_(std::move(onCancel)) {}

void ConfirmDialog::build(const QString& title, const QString& text, const QString& action) {
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(20, 24, 20, 20);
  stack->setSpacing(20);

  auto* words = new QVBoxLayout;
  words->setSpacing(6);
  title_ = new TextView(title, TypeStyle::dialogTitle, Theme::ink, {.alignment = Qt::AlignHCenter});
  title_->setWraps(true);
  title_->setAccessibleName(title);
  text_ = new TextView(text, TypeStyle::callout, Theme::textSecondary, {.alignment = Qt::AlignHCenter, .lineSpacing = 3});
  text_->setWraps(true);
  words->addWidget(title_);
  words->addWidget(text_);
  error_ = new StatusLine(QString(), StatusLine::Tone::failure);
  error_->hide();
  words->addSpacing(0);
  // Read straight after addSpacing, while the new spacer is still the last item; setError resizes
  // it through this pointer.
  errorSpace_ = words->itemAt(words->count() - 1)->spacerItem();
  words->addWidget(error_, 0, Qt::AlignHCenter);
  words_ = words;
  stack->addLayout(words);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  cancel_ = new TessikButton(QStringLiteral("Cancel"), TessikButton::Variant::secondary);
  cancel_->setExpands(true);
  action_ = new TessikButton(action, TessikButton::Variant::destructive);
  action_->setExpands(true);
  action_->setAccessibleName(action);
  buttons->addWidget(cancel_);
  buttons->addWidget(action_);
  stack->addLayout(buttons);

  // The spinner is a child of the action button but in no layout, so it is placed by hand, and the
  // event filter centres it again when the button is resized.
  spinner_ = new TessikSpinner(Theme::inverse, 14, action_);
  spinner_->hide();
  action_->installEventFilter(this);

  connect(cancel_, &QAbstractButton::clicked, this, &ConfirmDialog::guardedCancel);
  connect(action_, &QAbstractButton::clicked, this, [this] {
    // A disabled button emits no click, so busy needs no check here.
    if (onConfirm_) onConfirm_();
  });
}

void ConfirmDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_->setEnabled(!busy);
  action_->setEnabled(!busy);
  action_->setLabelOpacity(busy ? 0 : 1);
  spinner_->setVisible(busy);
  placeSpinner();
}

void ConfirmDialog::setError(std::optional<QString> error) {
  // The extra 6 pt above the failure line exist only while it is shown.
  errorSpace_->changeSize(0, error ? 6 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  // Resizing a spacer does not tell its layout, so the cached sizes are dropped first, then the
  // layout is recomputed, and only then is the card placed.
  words_->invalidate();
  content_->layout()->activate();
  placeCard();
}

void ConfirmDialog::guardedCancel() {
  if (!busy_ && onCancel_) onCancel_();
}

void ConfirmDialog::placeSpinner() {
  // A button 120 wide and a spinner 14 wide give x = 53.
  spinner_->move((action_->width() - spinner_->width()) / 2, (action_->height() - spinner_->height()) / 2);
}

bool ConfirmDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == action_ && event->type() == QEvent::Resize) placeSpinner();
  return TessikDialog::eventFilter(watched, event);
}
