/*
 * Lays out one labelled row: a one-line label of fixed width, then the content, which is stretched
 * or left at its own width depending on its size policy.
 */
#include "Features/Captions/Views/CaptionControls/ControlRow.h"

#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QHBoxLayout>

namespace {
constexpr int labelWidth = 92;
}

ControlRow::ControlRow(const QString& label, QWidget* content, QWidget* parent)
    : QWidget(parent), label_(new TextView(label, TypeStyle::callout, Theme::textSecondary, {.maxLines = 1})),
      content_(content) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  label_->setFixedWidth(labelWidth);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  if (content_) {
    // The policy is read once, here, so it must be set on the content before the row is built; a
    // later change does not move the stretch.
    if (content_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
      layout->addWidget(content_, 1, Qt::AlignVCenter);
    } else {
      // A control of its own width sits at the leading edge.
      layout->addWidget(content_, 0, Qt::AlignVCenter);
      layout->addStretch(1);
    }
  }
  setMinimumHeight(30);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Ties the control to its label for screen readers, which would otherwise meet the two as
  // unrelated widgets.
  if (content_) content_->setAccessibleDescription(label);
}

QString ControlRow::label() const { return label_->text(); }
