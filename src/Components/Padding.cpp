/*
 * Wraps the content in a new holder, which becomes its parent; the holder itself has no parent
 * until the caller places it.
 */
#include "Components/Padding.h"

#include <QHBoxLayout>

QWidget* withPadding(QWidget* content, QMargins margins, Qt::Alignment alignment) {
  auto* holder = new QWidget;
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(margins);
  layout->addWidget(content, 0, alignment);
  return holder;
}
