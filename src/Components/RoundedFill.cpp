/*
 * Fills the widget's current rectangle on each paint, with the colour and radius fixed at
 * construction and the outline from Theme::continuous.
 */
#include "Components/RoundedFill.h"

#include "Core/Theme.h"

#include <QPainter>

RoundedFill::RoundedFill(QColor color, double radius, QWidget* parent)
    : QWidget(parent), color_(color), radius_(radius) {}

void RoundedFill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(Theme::continuous(QRectF(rect()), radius_), color_);
}
