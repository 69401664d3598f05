#include "Components/PageColumn.h"

#include <QHBoxLayout>
#include <QWidget>

QWidget* pageColumn(QWidget* inner, int maxWidth, QMargins margins) {
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(margins);
  row->setSpacing(0);
  inner->setMaximumWidth(maxWidth);
  inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The column takes all the width it may; the rest is shared on both sides.
  row->addStretch(1);
  row->addWidget(inner, 1000, Qt::AlignTop);
  row->addStretch(1);
  return page;
}
