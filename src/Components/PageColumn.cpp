/*
 * Builds the centred column of a page and prepares the scroll area around it. The width limit
 * works through the layout's stretch factors and the inner widget's maximum width.
 */
#include "Components/PageColumn.h"

#include "Components/ScrollBars.h"
#include "Core/Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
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
  // With 800 to share and a maximum of 600, the column stops at 600 and each side gets 100; below
  // the maximum, 1000 to 1 leaves the sides almost nothing.
  row->addWidget(inner, 1000, Qt::AlignTop);
  row->addStretch(1);
  return page;
}

void setUpPageScroller(QScrollArea* area) {
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the page follow the viewport's width, from which the column's centring is worked out.
  area->setWidgetResizable(true);
  ScrollBars::apply(area);
  QPalette palette = area->palette();
  for (auto role : {QPalette::Window, QPalette::Base}) palette.setColor(role, Theme::panel);
  area->setPalette(palette);
  area->viewport()->setPalette(palette);
}
