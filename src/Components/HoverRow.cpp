/*
 * Wraps a horizontal layout in a widget that follows enter and leave events and fills a rounded
 * background while hovered. The alignment given at construction applies to each widget added
 * through addWidget.
 */
#include "Components/HoverRow.h"

#include "Components/InstantHover.h"
#include "Core/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

HoverRow::HoverRow(Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), alignment_(alignment) {
  layout_->setContentsMargins(10, 10, 10, 10);
  layout_->setSpacing(12);
  InstantHover::set(this, true);
  setAttribute(Qt::WA_Hover);
}

void HoverRow::addWidget(QWidget* item, int stretch) { layout_->addWidget(item, stretch, alignment_); }

void HoverRow::addStretch(int stretch) { layout_->addStretch(stretch); }

void HoverRow::enterEvent(QEnterEvent*) {
  hovering_ = true;
  update();
}

void HoverRow::leaveEvent(QEvent*) {
  hovering_ = false;
  update();
}

// Clears the flag so the row comes back unlit; nothing needs repainting while it is hidden.
void HoverRow::hideEvent(QHideEvent*) { hovering_ = false; }

void HoverRow::paintEvent(QPaintEvent*) {
  if (!hovering_) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::continuous(QRectF(rect()), 10), Theme::rowHover);
}
