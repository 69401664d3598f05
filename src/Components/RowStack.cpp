/*
 * Builds a plain widget with a horizontal layout, which takes the children over as the holder's
 * own.
 */
#include "Components/RowStack.h"

#include <QHBoxLayout>

QWidget* rowStack(int spacing, std::initializer_list<QWidget*> children, RowStretch stretch, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* layout = new QHBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  int i = 0;
  const int n = static_cast<int>(children.size());
  // The counter advances only under RowStretch::last, so three children get the factors 0, 0 and
  // 1.
  for (QWidget* child : children)
    layout->addWidget(child, stretch == RowStretch::last && ++i == n ? 1 : 0, Qt::AlignVCenter);
  if (stretch == RowStretch::trailing) layout->addStretch(1);
  return holder;
}
